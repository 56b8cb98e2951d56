// The album run: a whole page against its expected text, pages and navigation for 21 and 20 pictures,
// single-line pages, the thumbnail sizes, the labels, a kept thumbnail's cell, and file names that
// need escaping and percent-encoding.

#include "batch/AlbumRun.h"
#include "codecs/Formats.h"
#include "convert/Writers.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <deque>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Answers the batch questions from a script: every directory creation is allowed and every
// duplicate question aborts. Each overwrite question takes the next queued answer and records its
// message; an overwrite question with nothing queued fails the test and cancels.
class ScriptedHost : public TBatchHost {
public:
    // Consumed from the front, one answer per question, so answers must be queued in the order the
    // run asks.
    std::deque<TOverwriteAnswer> overwrite;
    QStringList asked;

    bool AskCreateDirectory(const QString&, const QString&) override { return true; }
    TOverwriteAnswer AskOverwrite(const QString& message, const QString&) override
    {
        asked << message;
        if (overwrite.empty()) {
            ADD_FAILURE() << "unexpected question: " << message.toStdString();
            return TOverwriteAnswer::Cancel;
        }
        const TOverwriteAnswer a = overwrite.front();
        overwrite.pop_front();
        return a;
    }
    TDuplicateAnswer AskDuplicate(const QString&, const QString&) override { return TDuplicateAnswer::Abort; }
};

// A binary PPM whose pixel bytes all hold the same value: a header with width, height and a
// maximum of 255, then three bytes per pixel.
QByteArray Ppm(int width, int height)
{
    return QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1() +
           QByteArray(width * height * 3, '\x50');
}

// Every match of the first group of pattern in text.
QStringList All(const QString& pattern, const QString& text)
{
    QStringList found;
    for (const auto& m : QRegularExpression(pattern).globalMatch(text))
        found << m.captured(1);
    return found;
}

// An attribute value as the browser reads it: character references replaced.
QString Unescaped(QString text)
{
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    // Searches again from the start after each replacement, because replacing a reference shortens
    // the text and moves the later matches.
    for (auto m = reference.match(text); m.hasMatch(); m = reference.match(text)) {
        const char32_t c = m.captured(1).toUInt();
        text.replace(m.capturedStart(), m.capturedLength(), QString::fromUcs4(&c, 1));
    }
    return text.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
}

// The local file an attribute of page leads to.
QString Target(const QString& page, const QString& attribute)
{
    // Relative addresses resolve against the page's folder and file URLs stand alone. StrictMode
    // accepts only valid URLs, so a link still carrying characters that needed percent-encoding
    // does not yield the expected file.
    return QUrl::fromLocalFile(page).resolved(QUrl(Unescaped(attribute), QUrl::StrictMode)).toLocalFile();
}

QSize SizeOf(const QString& file)
{
    TPictureEx picture;
    picture.LoadFromFile(file);
    // Graphic() is read without a check, so the file passed in must load.
    return QSize(picture.Graphic()->Width(), picture.Graphic()->Height());
}

// Each test gets its own folder named after it, used as the album output folder; formats are
// registered once for the whole suite.
class AlbumRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormats(); }
    void SetUp() override
    {
        dir_ = TempDir() + QStringLiteral("/album-") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first removes what an earlier run of the same test left, such as thumbnails
        // that would otherwise raise overwrite questions.
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
        settings_.OutputDir = dir_;
    }
    QString Path(const QString& name) const { return dir_ + u'/' + name; }
    QString Picture(const QString& name, int width = 8, int height = 8)
    {
        WriteFile(Path(name), Ppm(width, height));
        return Path(name);
    }
    TAlbumResult Run(const QStringList& sources)
    {
        // Every run through this helper must report success; tests that expect an error call
        // TAlbumRun directly.
        const TAlbumResult r = TAlbumRun(host_).Run(sources, settings_);
        EXPECT_EQ(r.Message(), "Making Album finished successfully");
        return r;
    }
    // Pages are read as Latin-1; the awkward-names test checks separately that every byte is
    // ASCII.
    QString Page(const char* name) const { return QString::fromLatin1(ReadFile(Path(QLatin1String(name)))); }

    QString dir_;
    ScriptedHost host_;
    TAlbumSettings settings_;
};

}  // namespace

TEST_F(AlbumRun, WritesThePageTextExactly)
{
    // Two columns by one row hold two pictures per page, so c.ppm lands alone on page 2, whose
    // whole text is compared.
    settings_.Columns = 2;
    settings_.Rows = 1;
    settings_.Title = QStringLiteral("My <i>album</i>");
    settings_.Border = 2;
    settings_.Align = TAlbumAlign::Left;
    settings_.Label = TAlbumLabel::FileSize;
    // c.ppm is a 13-byte header plus 40 × 30 × 3 = 3600 pixel bytes, 3613 in all, and 3613/1024 =
    // 3.5 shows as '3KB', so sizes are truncated to whole kilobytes.
    const TAlbumResult r = Run({Picture("a.ppm", 400, 100), Picture("b.ppm", 40, 30), Picture("c.ppm", 40, 30)});
    EXPECT_EQ(r.Pages, (QStringList{Path("Page_001.htm"), Path("Page_002.htm")}));

    QString expected = QStringLiteral(R"(<html>

<head>
<title>My <i>album</i></title></head>

<body bgcolor="#FFFFFF" text="#000099" link="#660066" vlink="#CC99CC" alink="#33FF99">

<h1 align="center">My <i>album</i></h1>

<hr>

<p><div align="center"><center>

<table cellpadding="0" cellspacing="0">
<tr>
<td><table border="0" cellpadding="0" cellspacing="0">
<tr>
<td align="center" valign="top"><table border="2" cellpadding="0" cellspacing="0">
<tr>
<td><table border="0" cellpadding="0" cellspacing="0">
<tr>
<td colspan="3">&nbsp;</td>
</tr>
<tr>
<td>&nbsp;</td>
<td align="center" width="128" height="96"><a href="c.ppm"><img src="TN_c.JPG" alt="c.ppm" align="top" width="128" height="96"></a></td>
<td>&nbsp;</td>
</tr>
<tr>
<td colspan="3">&nbsp;</td>
</tr>
</table>
</td>
</tr>
</table>
</td>
</tr>
<tr>
<td valign="top"><table border="0" cellpadding="0" cellspacing="0">
<tr>
<td valign="top" align="left" width="128">3KB</td>
</tr>
</table>
</td>
</tr>
</table></td>
</tr>
</table>
</center></div>
<p><hr>
<p align="center">
<font face="Verdana, Arial, Helvetica, Sans-Serif"> <b>Page:</b>&nbsp;&nbsp;</font>
<a HREF="Page_001.htm"><font face="Verdana, Arial, Helvetica, Sans-Serif">1</font></a>&nbsp
<font face="Verdana, Arial, Helvetica, Sans-Serif">2</font></a>&nbsp</p>
<p align="center">
[ <a HREF="Page_001.htm"><font face="Verdana, Arial, Helvetica, Sans-Serif">First</font></a> ]
&nbsp;[ <a HREF="Page_001.htm"><font face="Verdana, Arial, Helvetica, Sans-Serif">Previous</font></a> ]
&nbsp;[ <font face="Verdana, Arial, Helvetica, Sans-Serif">Next</font> ]
&nbsp;[ <font face="Verdana, Arial, Helvetica, Sans-Serif">Last</font></a> ]
</p>
</body>
</html>)");
    // The expected text uses plain newlines while the page has CRLF line ends, so they are
    // converted before comparing; the title's markup appears unescaped in both title and heading.
    EXPECT_EQ(Page("Page_002.htm"), expected.replace(u'\n', QLatin1String("\r\n")));

    // A wide picture is fitted into the box, a small one enlarged to it.
    EXPECT_EQ(All(QStringLiteral("(<img [^>]*>)"), Page("Page_001.htm")),
              (QStringList{R"(<img src="TN_a.JPG" alt="a.ppm" align="top" width="128" height="32">)",
                           R"(<img src="TN_b.JPG" alt="b.ppm" align="top" width="128" height="96">)"}));
    // Thumbnails fit a 128 × 96 box and keep their proportions: 400 × 100 scales by 128/400 = 0.32
    // to 128 × 32, and 40 × 30 is enlarged by 3.2 to 128 × 96. The written files have the sizes
    // the img tags state.
    EXPECT_EQ(SizeOf(Path("TN_a.JPG")), QSize(128, 32));
    EXPECT_EQ(SizeOf(Path("TN_b.JPG")), QSize(128, 96));
}

TEST_F(AlbumRun, PagesAndTheirNavigation)
{
    QStringList sources;
    // 21 pictures with the default grid: 20 fill page 1 in four rows, and one goes on page 2.
    for (int i = 0; i < 21; ++i)
        sources << Picture(QStringLiteral("p%1.ppm").arg(i, 2, 10, QLatin1Char('0')));
    const auto cells = [](const QString& page) { return int(page.count(QLatin1String("<img "))); };
    // Each row of cells ends with this sequence once, so counting it counts rows.
    const auto rows = [](const QString& page) { return int(page.count(QLatin1String("</table></td>\r\n</tr>"))); };
    const QString font = QStringLiteral("<font face=\"Verdana, Arial, Helvetica, Sans-Serif\">");

    EXPECT_EQ(Run(sources).Pages.size(), 2);
    const QString first = Page("Page_001.htm"), second = Page("Page_002.htm");
    EXPECT_EQ(cells(first), 20);
    EXPECT_EQ(rows(first), 4);
    EXPECT_EQ(cells(second), 1);
    EXPECT_EQ(rows(second), 1);
    for (const QString& page : {first, second}) {
        EXPECT_TRUE(page.contains(font + QStringLiteral(" <b>Page:</b>&nbsp;&nbsp;</font>")));
        EXPECT_EQ(page.count(font + QStringLiteral("1</font></a>&nbsp")), 1);
        EXPECT_EQ(page.count(font + QStringLiteral("2</font></a>&nbsp")), 1);
    }
    // On page 1 neither First nor Previous is a link, and Next and Last lead to page 2; on page 2
    // First and Previous lead to page 1, and Next and Last are plain text.
    EXPECT_TRUE(first.contains("\r\n[ " + font + "First</font></a> ]\r\n&nbsp;[ " + font +
                               "Previous</font> ]\r\n"
                               "&nbsp;[ <a HREF=\"Page_002.htm\">" +
                               font +
                               "Next</font></a> ]\r\n"
                               "&nbsp;[ <a HREF=\"Page_002.htm\">" +
                               font + "Last</font></a> ]\r\n</p>"));
    EXPECT_TRUE(second.contains("\r\n[ <a HREF=\"Page_001.htm\">" + font +
                                "First</font></a> ]\r\n"
                                "&nbsp;[ <a HREF=\"Page_001.htm\">" +
                                font +
                                "Previous</font></a> ]\r\n"
                                "&nbsp;[ " +
                                font + "Next</font> ]\r\n&nbsp;[ " + font + "Last</font></a> ]\r\n</p>"));

    // One page: no navigation. Optimized: no line breaks. A blank base name: pages named _001.htm.
    QDir(dir_).removeRecursively();
    // The same 20 names are written again into an empty folder, so exactly one page results.
    QDir().mkpath(dir_);
    for (int i = 0; i < 20; ++i)
        Picture(QStringLiteral("p%1.ppm").arg(i, 2, 10, QLatin1Char('0')));
    settings_.Optimize = true;
    // A base name of only spaces gives page names starting with the underscore.
    settings_.BaseName = QStringLiteral("  ");
    EXPECT_EQ(Run(sources.mid(0, 20)).Pages, QStringList{Path("_001.htm")});
    const QString only = Page("_001.htm");
    EXPECT_EQ(cells(only), 20);
    EXPECT_FALSE(only.contains(u'\r') || only.contains(u'\n'));
    EXPECT_FALSE(only.contains(QLatin1String("Page:")) || only.contains(QLatin1String("[ ")));
    EXPECT_TRUE(only.endsWith(QLatin1String("<p><hr></body></html>")));
}

TEST_F(AlbumRun, Labels)
{
    // 5000 bytes: a 70 x 70 grey picture behind a header padded with a comment.
    const QByteArray header = "P5\n#" + QByteArray(85, 'x') + "\n70 70\n255\n";
    // The header is 4 + 85 + 11 = 100 bytes, leaving 4900 bytes for the 70 × 70 grey pixels;
    // 5000/1024 = 4.9 shows as '4KB'.
    WriteFile(Path("my pic.v2.pgm"), header + QByteArray(5000 - header.size(), '\x30'));
    const QStringList sources = {Picture("x.ppm"), Picture("y.ppm"), Path("my pic.v2.pgm")};
    // Two per page put the third picture alone on page 2, where FileIndex counts 1 on its page and
    // AbsoluteIndex counts 3 in the whole list.
    settings_.Columns = 2;
    settings_.Rows = 1;
    // Only the last extension is dropped ('my pic.v2.pgm' gives 'my pic.v2'); a Text label passes
    // markup and references through and writes é as &#233;.
    struct Case {
        TAlbumLabel kind;
        const char* text;
        const char* label;
    } cases[] = {
        {TAlbumLabel::FileName, "", "my pic.v2.pgm"},
        {TAlbumLabel::FileSize, "", "4KB"},
        {TAlbumLabel::FileNameAndSize, "", "my pic.v2.pgm(4KB)"},
        {TAlbumLabel::FileNameNoExt, "", "my pic.v2"},
        {TAlbumLabel::FileIndex, "", "1"},
        {TAlbumLabel::AbsoluteIndex, "", "3"},
        {TAlbumLabel::Text, "<b>Hi</b> &amp; caf\xc3\xa9", "<b>Hi</b> &amp; caf&#233;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        settings_.Label = c.kind;
        settings_.LabelText = QString::fromUtf8(c.text);
        // Lets each case replace the previous case's thumbnails without asking, since the host has
        // no overwrite answers queued.
        settings_.Overwrite = true;
        Run(sources);
        EXPECT_EQ(
            All(QStringLiteral("<td valign=\"top\" align=\"center\" width=\"128\">(.*)</td>"), Page("Page_002.htm")),
            QStringList{QString::fromUtf8(c.label)});
    }
    SetAlbumLabel(settings_, QStringLiteral("File name(no Ext.)"));
    EXPECT_EQ(settings_.Label, TAlbumLabel::FileNameNoExt);
    SetAlbumLabel(settings_, QStringLiteral("file name"));
    // The lowercase 'file name' selects Text, not FileName.
    EXPECT_EQ(settings_.Label, TAlbumLabel::Text);
}

TEST_F(AlbumRun, AKeptThumbnailKeepsItsFileAndItsSize)
{
    // A 50 × 20 thumbnail already stands where a.ppm's thumbnail goes.
    WriteByExtension(TBitmap(TrueColor(50, 20, [](int, int) { return qRgb(9, 99, 199); })), Path("TN_a.JPG"));
    const QByteArray kept = ReadFile(Path("TN_a.JPG"));
    // A header alone, so loading fails and the run reports an error rather than success; hence
    // TAlbumRun is called directly instead of through Run.
    WriteFile(Path("bad.ppm"), "P6\n");
    // TN_a.JPG is the only existing thumbnail, so one answer suffices; a second question would
    // fail the test.
    host_.overwrite = {TOverwriteAnswer::No};
    const TAlbumResult r =
        TAlbumRun(host_).Run({Picture("b.ppm", 40, 30), Picture("a.ppm", 400, 100), Path("bad.ppm")}, settings_);
    EXPECT_EQ(host_.asked, QStringList{"File 'TN_a.JPG' is existing, overwrite it?"});
    // A declined file is listed in Declined and its bytes stay as they were.
    EXPECT_EQ(r.Declined, QStringList{Path("TN_a.JPG")});
    EXPECT_EQ(ReadFile(Path("TN_a.JPG")), kept);
    // The kept file's own size; a picture that failed keeps the size of the last one that loaded.
    EXPECT_EQ(
        All(QStringLiteral("(width=\"\\d+\" height=\"\\d+\">)</a>"), Page("Page_001.htm")),
        (QStringList{R"(width="128" height="96">)", R"(width="50" height="20">)", R"(width="128" height="96">)"}));
    ASSERT_EQ(r.Errors.size(), 1);
    EXPECT_TRUE(r.Errors[0].startsWith(QStringLiteral("Error in converting file '") + Path("bad.ppm") + "': "));
}

TEST_F(AlbumRun, AwkwardNamesShowAndLink)
{
    const QString out = Path("out");
    QDir().mkpath(out + QStringLiteral("/sub dir"));
    // The inside name holds a space, '#', '%25', '&', both quotes, é and angle brackets; the
    // outside one adds a colon, '?', '%20' and a CJK character, each needing escaping or
    // percent-encoding in an attribute.
    const QString inside = out + QStringLiteral("/sub dir/a b#1%25&'\"\u00e9<x>.ppm");
    const QString outside = Path(QStringLiteral("c:d?e#%20&\"\u65e5.ppm"));
    WriteFile(inside, Ppm(8, 8));
    WriteFile(outside, Ppm(8, 8));
    settings_.OutputDir = out;
    // Runs once linking to the sources and once with the sources copied beside the page; Overwrite
    // lets the second round replace the first round's files without questions.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        settings_.CopySource = copy;
        settings_.Overwrite = true;
        Run({inside, outside});
        const QString pagePath = out + QStringLiteral("/Page_001.htm");
        const QByteArray bytes = ReadFile(pagePath);
        // Every byte must be ASCII, so non-ASCII characters can appear only as references or
        // percent-encoding.
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }));
        const QString page = QString::fromLatin1(bytes);
        const QStringList links = All(QStringLiteral("<a href=\"([^\"]*)\">"), page);
        const QStringList images = All(QStringLiteral("<img src=\"([^\"]*)\""), page);
        const QStringList names = All(QStringLiteral(" alt=\"([^\"]*)\""), page);
        ASSERT_EQ(links.size(), 2);
        ASSERT_EQ(images.size(), 2);
        ASSERT_EQ(names.size(), 2);
        const QString sources[] = {inside, outside};
        for (int i = 0; i < 2; ++i) {
            const QString name = QFileInfo(sources[i]).fileName();
            // With copying, the link leads to the copy in the output folder under the same file
            // name.
            const QString linked = copy ? out + u'/' + name : sources[i];
            EXPECT_EQ(Target(pagePath, links[i]), linked);
            EXPECT_TRUE(QFileInfo::exists(linked));
            // Thumbnails always go into the output folder, named TN_ plus the name up to its last
            // dot, then .JPG.
            EXPECT_EQ(Target(pagePath, images[i]),
                      out + QStringLiteral("/TN_") + QFileInfo(name).completeBaseName() + ".JPG");
            EXPECT_TRUE(QFileInfo::exists(Target(pagePath, images[i])));
            EXPECT_EQ(Unescaped(names[i]), name);
        }
        // Inside the output directory the address is relative; outside it a file URL.
        EXPECT_TRUE(links[0].startsWith(copy ? QLatin1String("a%20b") : QLatin1String("sub%20dir/a%20b")));
        // A copied outside file's colon is encoded as %3A; left bare, 'c:' would be read as a URL
        // scheme.
        EXPECT_TRUE(links[1].startsWith(copy ? QLatin1String("c%3Ad") : QLatin1String("file:///")));
    }
}
