/*
 * Writes, for each listed picture, a thumbnail in the output directory, optionally copies, moves
 * or deletes the picture, and streams a series of HTML pages that lay the thumbnails out in a
 * grid. Run makes one pass over the list in order. TLoadAhead hands it each decoded picture,
 * loaded ahead on other threads where that is allowed. TPage holds the page being written and
 * ignores further text once that page has failed. Every text that reaches a page goes through
 * AsciiOnly, Escaped or UrlOf, or is an ASCII literal or number, so TPage can write it as Latin-1
 * bytes.
 */
#include "batch/AlbumRun.h"

#include "batch/FileOps.h"
#include "convert/ConvertFmt.h"
#include "graphics/LoadHint.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"
#include "platform/Utils.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <QUrl>

#include <QSet>
#include <QThread>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <optional>

namespace vantoric {

namespace {

// A picture loaded only as large as its thumbnail needs (a JPEG may decode at a reduced scale).
std::unique_ptr<TPictureEx> LoadForThumbnail(const QString& source, QSize box)
{
    auto picture = std::make_unique<TPictureEx>();
    // The hint lasts only until return, so it covers just this LoadFromFile. A load error
    // propagates to the caller, or into the std::async future when TLoadAhead runs the load.
    const TScopedLoadSizeHint hint(box);
    picture->LoadFromFile(source);
    return picture;
}

// Loads the run's pictures ahead on the other cores while the earlier thumbnails are written: the
// load is the costly part of a thumbnail. Only where that changes nothing but the time: the run
// moves, copies and deletes no source, no source is one of the thumbnails it writes, and no source
// is a container that may ask for its password (only the calling thread may ask).
class TLoadAhead {
public:
    // paths_ keeps a reference, so the list passed in must outlive this object; in Run it is Run's
    // own parameter.
    TLoadAhead(const QStringList& paths, const TAlbumSettings& s) : paths_(paths), box_(s.Width, s.Height)
    {
        QSet<QString> thumbs;
        for (const QString& path : paths)
            thumbs.insert(TAlbumRun::ThumbnailPath(s, path));
        // Loading ahead needs at least two paths and no copy, move or delete of any source.
        bool safe = paths.size() > 1 && !s.CopySource && !s.DeleteSource;
        for (const QString& path : paths)
            safe = safe && !thumbs.contains(path) && !path.endsWith(QLatin1String(".cif"), Qt::CaseInsensitive);
        // A negative count is clamped to 0. Any depth below 2 makes Take load on the calling
        // thread, so with one core there is no loading ahead.
        depth_ = safe ? std::max(0, QThread::idealThreadCount()) : 0;
    }

    // The picture of paths[i], asked for in order; what the load raised is raised here.
    std::unique_ptr<TPictureEx> Take(int i)
    {
        // Also the path taken for every unsafe run, since depth_ is then 0.
        if (depth_ < 2)
            return LoadForThumbnail(paths_[i], box_);
        // Keeps loads started for paths i to i+depth_-1. With depth 4, Take(0) starts 0 to 3 and
        // Take(1) starts only 4. Calls must come with i increasing.
        while (next_ < int(paths_.size()) && next_ < i + depth_) {
            const QString source = paths_[next_++];
            loads_.push_back(std::async(std::launch::async, LoadForThumbnail, source, box_));
        }
        // Pictures whose thumbnails were not wanted (kept files) are dropped in order.
        while (first_ < i) {
            loads_.pop_front();
            ++first_;
        }
        // The loop above left next_ past i, so the front is now path i. get() rethrows whatever
        // the load threw.
        std::future<std::unique_ptr<TPictureEx>> load = std::move(loads_.front());
        loads_.pop_front();
        ++first_;
        return load.get();
    }

private:
    const QStringList& paths_;
    QSize box_;
    int depth_ = 0;
    int next_ = 0;   // the first path not yet started
    int first_ = 0;  // the path of loads_.front()
    // One future per started path, in path order; the front belongs to path first_.
    std::deque<std::future<std::unique_ptr<TPictureEx>>> loads_;
};

// Opening tag around each navigation text; the link bar and the page index close it with
// "</font>".
const QString kFont = QStringLiteral("<font face=\"Verdana, Arial, Helvetica, Sans-Serif\">");

// Characters outside ASCII as character references, so that the page shows them whatever character
// set the browser assumes (the page names none). Markup is left as it is.
QString AsciiOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // toUcs4 joins a surrogate pair into one code point, so U+1F600 becomes "&#128512;" rather
    // than two references. "é" becomes "&#233;".
    for (char32_t c : text.toUcs4()) {
        if (c < 0x80)
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("&#%1;").arg(uint(c));
    }
    return out;
}

// A file name or URL as HTML text, safe inside an attribute.
QString Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    // The escaping runs before AsciiOnly; the other way round, the "&" of each "&#…;" reference
    // would be turned into "&amp;".
    return AsciiOnly(out);
}

// The address of a file as the page links it: relative and percent-encoded when the file lies in or
// below the page's directory, else a file:// URL. HTML-escaped.
QString UrlOf(const QString& path, const QString& pageDir)
{
    const QString file = LongPathName(path);
    const QString dir = WithSeparator(LongPathName(pageDir));
    // dir ends in a separator, so a file in "/a/bc" is not taken as lying below "/a/b". The test
    // is a plain prefix comparison of the two LongPathName results.
    if (!file.startsWith(dir))
        return Escaped(QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded()));
    // Each part is encoded on its own so the '/' separators stay literal. For example, "sub/x
    // y.jpg" becomes "sub/x%20y.jpg".
    QStringList parts = file.mid(dir.size()).split(u'/');
    for (QString& part : parts)
        part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    return Escaped(parts.join(u'/'));
}

QString ColorText(QRgb rgb)
{
    // The top byte is dropped and six upper-case hex digits are kept: 0xFFCC99CC gives "#CC99CC",
    // and 0x99 gives "#000099".
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString ReplaceExtension(const QString& name, const QString& ext)
{
    // Only a dot after the last '/' counts; lastIndexOf gives -1 when there is none. So "a.b/c"
    // gets ".JPG" appended, and "x.png" becomes "x.JPG".
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > name.lastIndexOf(u'/') ? name.left(dot) : name) + ext;
}

// The size of a thumbnail kept from an earlier run, read from the file; nothing when it cannot be read.
std::optional<QSize> PictureSize(const QString& path)
{
    // A load error is logged and swallowed. A file without a graphic also gives nothing.
    try {
        TPictureEx picture;
        picture.LoadFromFile(path);
        if (const TGraphic* g = picture.Graphic())
            return QSize(g->Width(), g->Height());
    } catch (...) {
        LogCurrentException("Cannot read the size of a kept thumbnail");
    }
    return std::nullopt;
}

// One page file, open from its first picture to its last. A page that cannot be created or written
// reports once and takes no more text.
class TPage {
public:
    // Creates (or truncates) path; false with the system's text when it cannot.
    bool Open(const QString& path, QString& error)
    {
        // Open resets failed_, so each new page gets its own chance even after an earlier page
        // failed.
        Close();
        file_.setFileName(path);
        failed_ = !file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (failed_)
            error = file_.errorString();
        return !failed_;
    }
    // false with the system's text when the write fails; a page that has failed takes nothing.
    bool Write(const QString& text, QString& error)
    {
        // Returns true after a failure or a failed Open, so Run reports at most one write error
        // per page.
        if (failed_ || !file_.isOpen())
            return true;
        // toLatin1 would mangle anything outside Latin-1; Run only passes text built from ASCII
        // pieces.
        const QByteArray bytes = text.toLatin1();  // ASCII: everything else is a character reference
        if (file_.write(bytes) == bytes.size())
            return true;
        failed_ = true;
        error = file_.errorString();
        return false;
    }
    void Close()
    {
        if (file_.isOpen())
            file_.close();
    }
    const QString& Path() const { return path_; }
    // path_ is kept apart from the QFile's name so Run can name the page in errors even when Open
    // failed.
    void SetPath(const QString& path) { path_ = path; }

private:
    QFile file_;
    QString path_;
    bool failed_ = false;
};

}  // namespace

// The order must match TAlbumLabel's enumerators, because SetAlbumLabel casts the matching index
// to the enum.
const std::vector<QString>& AlbumLabelNames()
{
    static const std::vector<QString> names = {
        QStringLiteral("File name"),          QStringLiteral("File size"),  QStringLiteral("File name & size"),
        QStringLiteral("File name(no Ext.)"), QStringLiteral("File index"), QStringLiteral("Absolute index"),
    };
    return names;
}

const std::vector<QString>& AlbumFilterNames()
{
    static const std::vector<QString> names = {
        QStringLiteral("None"),    QStringLiteral("Linear"),   QStringLiteral("Hermite"),  QStringLiteral("Bell"),
        QStringLiteral("BSpline"), QStringLiteral("Lanczos3"), QStringLiteral("Mitchell"),
    };
    return names;
}

const std::array<QString, 5>& AlbumColorNames()
{
    static const std::array<QString, 5> names = {QStringLiteral("Background"), QStringLiteral("Text"),
                                                 QStringLiteral("Links"), QStringLiteral("Visited Links"),
                                                 QStringLiteral("Active Links")};
    return names;
}

void SetAlbumLabel(TAlbumSettings& settings, const QString& text)
{
    const auto& names = AlbumLabelNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
            // Index i is valid here because every name in the list has an enumerator before Text.
            settings.Label = TAlbumLabel(i);
            settings.LabelText.clear();
            return;
        }
    }
    // Any other text, the empty string included, becomes a fixed label shown under every
    // thumbnail.
    settings.Label = TAlbumLabel::Text;
    settings.LabelText = text;
}

QString TAlbumRun::PageFileName(const TAlbumSettings& settings, int page)
{
    // For example, BaseName " Page " with page 7 gives "Page_007.htm". Page 1234 gives
    // "Page_1234.htm", because 3 is only the minimum width.
    return settings.BaseName.trimmed() + QStringLiteral("_%1.htm").arg(page, 3, 10, QLatin1Char('0'));
}

QString TAlbumRun::ThumbnailPath(const TAlbumSettings& settings, const QString& source)
{
    // Thumbnails always go to the output directory, whatever the source's directory. With
    // OutputDir empty, "/photos/a.png" gives "<current dir>/TN_a.JPG".
    const QString dir = WithSeparator(settings.OutputDir.isEmpty() ? QDir::currentPath() : settings.OutputDir);
    return dir + QStringLiteral("TN_") +
           ReplaceExtension(FileNameOf(source),
                            settings.GifThumbnails ? QStringLiteral(".GIF") : QStringLiteral(".JPG"));
}

TAlbumResult TAlbumRun::Run(const QStringList& paths, const TAlbumSettings& s)
{
    TAlbumResult result;
    result.ActionWord = AlbumActionWord();
    // When the directory is not there and not created, the result holds only the action word;
    // Begin is never called.
    if (!PrepareDirectory(s.OutputDir))
        return result;
    Begin(result, int(paths.size()));

    const QString dir = WithSeparator(s.OutputDir.isEmpty() ? QDir::currentPath() : s.OutputDir);
    // Optimize puts every page on one line.
    const QString nl = s.Optimize ? QString() : QStringLiteral("\r\n");
    const int n = int(paths.size());
    const int columns = std::max(1, s.Columns);
    const int perPage = columns * std::max(1, s.Rows);
    // For example, 45 pictures with 5 columns and 4 rows give perPage 20 and pages 3, and pictures
    // 40 to 44 fill page 3. A Columns or Rows below 1 counts as 1.
    const int pages = (n + perPage - 1) / perPage;
    const QString border = QString::number(s.Border), width = QString::number(s.Width),
                  height = QString::number(s.Height);
    const QString align = s.Align == TAlbumAlign::Left     ? QStringLiteral("align=\"left\"")
                          : s.Align == TAlbumAlign::Center ? QStringLiteral("align=\"center\"")
                          : s.Align == TAlbumAlign::Right  ? QStringLiteral("align=\"right\"")
                                                           : QString();
    const QString title = AsciiOnly(s.Title);
    const auto pageUrl = [&](int page) {
        return Escaped(QString::fromLatin1(QUrl::toPercentEncoding(PageFileName(s, page))));
    };
    const auto linkText = [](const QString& text) { return AsciiOnly(text.trimmed()); };

    // This size is carried over to later cells. When a kept thumbnail cannot be read, its cell
    // takes the size of the last loaded picture, or 0×0 before any.
    QSize thumbSize(0, 0);  // the size worked out for the most recent picture that loaded
    TPage page;
    TLoadAhead ahead(paths, s);
    for (int i = 0; i < n; ++i) {
        const QString source = paths[i];
        const QString name = FileNameOf(source);
        const QString thumb = ThumbnailPath(s, source);
        // The size is taken before the picture may be moved or deleted.
        QString sizeText = QStringLiteral("File size undetermined");
        // Whole kilobytes, rounded down: 1500 bytes gives "1KB" and 900 bytes gives "0KB".
        if (QFile file(source); file.open(QIODevice::ReadOnly))
            sizeText = QString::number(file.size() / 1024) + QStringLiteral("KB");

        // The thumbnail.
        bool thumbWritten = false;
        QSize cellSize = thumbSize;
        // ConfirmOverwrite also returns false on abort, which the branches below tell apart. When
        // the person declines, Take(i) is never called, and the next Take drops that load.
        if (ConfirmOverwrite(thumb, s.Overwrite)) {
            try {
                // A load error raised here lands in the outer catch; cellSize then keeps the
                // carried size.
                const std::unique_ptr<TPictureEx> picture = ahead.Take(i);
                if (!picture->Graphic())
                    throw EInvalidGraphic(QStringLiteral("Cannot load image. The file holds no picture."));
                QSize size(s.Width, s.Height);
                try {
                    // size goes in as the box and is read back afterwards. Whatever it then holds,
                    // even when the save throws, becomes this cell's size and the carried size.
                    thumbWritten = SaveThumbnail(picture->Graphic(), thumb, s.Options, s.Background,
                                                 s.Filter + (s.FixAspect ? kThumbnailKeepAspect : 0), size);
                } catch (...) {
                    thumbSize = cellSize = size;
                    throw;
                }
                thumbSize = cellSize = size;
            } catch (...) {
                AddError(QStringLiteral("Error in converting file '") + source + QStringLiteral("': ") +
                         CurrentErrorMessage());
            }
        } else if (Aborted()) {
            result.Aborted = true;
            break;
        } else if (const auto kept = PictureSize(thumb)) {
            cellSize = *kept;
        }

        // The picture itself.
        QString link = source;
        if (s.CopySource) {
            const QString copy = dir + name;
            if (ConfirmOverwrite(copy, s.Overwrite)) {
                QString failure;
                // When the copy would be the source itself, nothing is copied or moved, and the
                // page links the copy's path.
                if (SameFile(source, copy))
                    link = copy;
                else if (s.DeleteSource ? MoveFileReplacing(source, copy, failure)
                                        : CopyFileReplacing(source, copy, failure))
                    link = copy;
                else
                    AddError(QStringLiteral("Error in copying or deleting source file '") + source +
                             QStringLiteral("': ") + failure);
            } else if (Aborted()) {
                result.Aborted = true;
                break;
            }
        } else if (s.DeleteSource && thumbWritten) {
            QString failure;
            if (!DeleteFile(source, failure))
                AddError(QStringLiteral("Error in deleting source file '") + source + QStringLiteral("': ") + failure);
        }

        // The HTML.
        QString html;
        // k is the page number from 1.
        const int k = i / perPage + 1;
        // The path is added to Pages even when the file cannot be opened; TPage then swallows that
        // page's text.
        if (i % perPage == 0) {
            const QString pagePath = dir + PageFileName(s, k);
            result.Pages << pagePath;
            page.SetPath(pagePath);
            QString failure;
            if (!page.Open(pagePath, failure))
                AddError(QStringLiteral("Error in creating HTML file '") + pagePath + QStringLiteral("': ") + failure);
            html += QStringLiteral("<html>") + nl + nl + QStringLiteral("<head>") + nl + QStringLiteral("<title>") +
                    title + QStringLiteral("</title></head>") + nl + nl;
            html +=
                QStringLiteral("<body bgcolor=\"%1\" text=\"%2\" link=\"%3\" vlink=\"%4\" alink=\"%5\">")
                    .arg(ColorText(s.Colors[acBackground]), ColorText(s.Colors[acText]), ColorText(s.Colors[acLinks]),
                         ColorText(s.Colors[acVisitedLinks]), ColorText(s.Colors[acActiveLinks]));
            if (!s.Title.isEmpty())
                html += nl + nl + QStringLiteral("<h1 align=\"center\">") + title + QStringLiteral("</h1>");
            html += nl + nl + QStringLiteral("<hr>") + nl + nl + QStringLiteral("<p><div align=\"center\"><center>") +
                    nl + nl + QStringLiteral("<table cellpadding=\"0\" cellspacing=\"0\">");
        }
        // perPage is a whole number of rows, so a page always starts on a row start.
        if (i % columns == 0)
            html += nl + QStringLiteral("<tr>");

        QString label;
        switch (s.Label) {
        case TAlbumLabel::FileName:
            label = Escaped(name);
            break;
        case TAlbumLabel::FileSize:
            label = sizeText;
            break;
        case TAlbumLabel::FileNameAndSize:
            label = Escaped(name) + u'(' + sizeText + u')';
            break;
        case TAlbumLabel::FileNameNoExt:
            label = Escaped(BaseName(source));
            break;
        case TAlbumLabel::FileIndex:
            label = QString::number(i % perPage + 1);
            break;
        case TAlbumLabel::AbsoluteIndex:
            label = QString::number(i + 1);
            break;
        case TAlbumLabel::Text:
            label = AsciiOnly(s.LabelText);
            break;
        }
        const QString cell[] = {
            QStringLiteral("<td><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"),
            QStringLiteral("<tr>"),
            QStringLiteral(
                "<td align=\"center\" valign=\"top\"><table border=\"%1\" cellpadding=\"0\" cellspacing=\"0\">")
                .arg(border),
            QStringLiteral("<tr>"),
            QStringLiteral("<td><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td colspan=\"3\">&nbsp;</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td align=\"center\" width=\"%1\" height=\"%2\"><a href=\"%3\"><img src=\"%4\" alt=\"%5\" "
                           "align=\"top\" width=\"%6\" height=\"%7\"></a></td>")
                .arg(width, height, UrlOf(link, dir), UrlOf(thumb, dir), Escaped(name),
                     QString::number(cellSize.width()), QString::number(cellSize.height())),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td colspan=\"3\">&nbsp;</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("</table>"),
            QStringLiteral("</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("</table>"),
            QStringLiteral("</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td valign=\"top\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td valign=\"top\" %1 width=\"%2\">").arg(align, width) + label + QStringLiteral("</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("</table>"),
            QStringLiteral("</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("</table></td>"),
        };
        for (const QString& line : cell)
            html += nl + line;
        // The last picture closes a row that is left short.
        if ((i + 1) % columns == 0 || i == n - 1)
            html += nl + QStringLiteral("</tr>");

        const bool pageEnd = (i + 1) % perPage == 0 || i == n - 1;
        if (pageEnd) {
            html += nl + QStringLiteral("</table>") + nl + QStringLiteral("</center></div>") + nl +
                    QStringLiteral("<p><hr>");
            // A single page gets neither the page index nor the link bar.
            if (pages > 1) {
                const QString index = linkText(s.IndexLink);
                if (!index.isEmpty()) {
                    html += nl + QStringLiteral("<p align=\"center\">") + nl + kFont + QStringLiteral(" <b>") + index +
                            QStringLiteral("</b>&nbsp;&nbsp;</font>");
                    // The current page's number is left unlinked but still gets
                    // "</font></a>&nbsp".
                    for (int p = 1; p <= pages; ++p) {
                        html += nl;
                        if (p != k)
                            html += QStringLiteral("<a HREF=\"") + pageUrl(p) + QStringLiteral("\">");
                        html += kFont + QString::number(p) + QStringLiteral("</font></a>&nbsp");
                    }
                    html += QStringLiteral("</p>");
                }
                html += nl + QStringLiteral("<p align=\"center\">");
                // The link bar: each text linked to its page, or plain on the page it names (the plain
                // "First" and "Last" keep their stray closing tag).
                const auto bar = [&](const char* lead, const QString& text, int target, const char* plainEnd) {
                    if (text.isEmpty())
                        return;
                    html += nl + QLatin1String(lead);
                    if (target == k)
                        html += kFont + text + QLatin1String(plainEnd);
                    else
                        html += QStringLiteral("<a HREF=\"") + pageUrl(target) + QStringLiteral("\">") + kFont + text +
                                QStringLiteral("</font></a> ]");
                };
                bar("[ ", linkText(s.FirstLink), 1, "</font></a> ]");
                // On page 1, Previous targets page 1 and shows plain. With pages 3 and k 2,
                // Previous links page 1 and Next links page 3.
                bar("&nbsp;[ ", linkText(s.PrevLink), k == 1 ? 1 : k - 1, "</font> ]");
                bar("&nbsp;[ ", linkText(s.NextLink), k == pages ? pages : k + 1, "</font> ]");
                bar("&nbsp;[ ", linkText(s.LastLink), pages, "</font></a> ]");
                html += nl + QStringLiteral("</p>");
            }
            html += nl + QStringLiteral("</body>") + nl + QStringLiteral("</html>");
        }
        QString failure;
        // Every picture's text goes through Write; once the page has failed, the text is dropped
        // without another error.
        if (!page.Write(html, failure))
            AddError(QStringLiteral("Error in creating HTML file '") + page.Path() + QStringLiteral("': ") + failure);
        if (pageEnd)
            page.Close();

        // Step returning false ends the run after this picture's text is written.
        if (!Step())
            break;
    }
    page.Close();  // a page cut short by Cancel or Stop stays without its closing part
    // Called on every path past Begin, including abort, Cancel and Stop.
    End();
    return result;
}

}  // namespace vantoric
