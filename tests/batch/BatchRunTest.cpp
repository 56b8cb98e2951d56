// The batch run through a scripted host: the new names, the overwrite answers, copy and move, file
// identity instead of names, simulation, Cancel and Stop, the collected errors, conversions on two
// threads, and the list's duplicate question and sorted order.

#include "batch/BatchRun.h"
#include "batch/PathList.h"
#include "codecs/Formats.h"
#include "convert/Writers.h"
#include "graphics/DibGraphic.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Answers from a script and records what it was asked and told.
class ScriptedHost : public TBatchHost {
public:
    std::deque<TOverwriteAnswer> overwrite;
    std::deque<TDuplicateAnswer> duplicate;
    bool createDirectory = true;
    QStringList asked;
    std::vector<std::pair<int, int>> progress;
    std::function<void()> events;

    bool AskCreateDirectory(const QString& message, const QString&) override
    {
        asked << message;
        return createDirectory;
    }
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
    TDuplicateAnswer AskDuplicate(const QString& message, const QString&) override
    {
        asked << message;
        if (duplicate.empty()) {
            ADD_FAILURE() << "unexpected question: " << message.toStdString();
            return TDuplicateAnswer::Abort;
        }
        const TDuplicateAnswer a = duplicate.front();
        duplicate.pop_front();
        return a;
    }
    void Progress(int position, int maximum) override { progress.emplace_back(position, maximum); }
    void ProcessEvents() override
    {
        if (events)
            events();
    }
};

QByteArray Ppm(int width, int height, int shade = 0x40)
{
    return QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1() +
           QByteArray(width * height * 3, char(shade));
}

class BatchRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormats(); }
    void SetUp() override
    {
        dir_ = TempDir() + QStringLiteral("/batch-") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
    }
    QString Path(const QString& name) const { return dir_ + u'/' + name; }
    QString Picture(const QString& name, int shade = 0x40)
    {
        WriteFile(Path(name), Ppm(6, 4, shade));
        return Path(name);
    }
    QStringList Files() const { return QDir(dir_).entryList(QDir::Files, QDir::Name); }

    QString dir_;
};

int Width(const QString& file)
{
    TPictureEx picture;
    picture.LoadFromFile(file);
    return picture.Graphic() ? picture.Graphic()->Width() : -1;
}

TBatchSettings ConvertTo(const char* ext)
{
    TBatchSettings s;
    s.TargetType = BatchTargetTypeOf(QLatin1String(ext));
    return s;
}

}  // namespace

// Both passes convert a.jpg to the jpg target, whose extension is written in upper case, so the
// new file is a.JPG. With case-sensitive names that is a second file beside a.jpg, and it is
// removed only when DeleteSource is set.
TEST_F(BatchRun, ConvertWritesTheTargetExtensionBesideTheSource)
{
    // Names that differ in case are different files here, so a.jpg stays unless it is to be deleted.
    for (const bool deleteSource : {false, true}) {
        // Labels any failure in this pass with the deleteSource value.
        SCOPED_TRACE(deleteSource);
        // The first pass leaves a.JPG behind. Without this reset the second pass would meet an
        // existing target and ask a question that the host has no answer for.
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
        // Writes a real 6×4 true-colour JPEG whose pixels differ, so the conversion has varied
        // content to decode.
        WriteByExtension(TBitmap(TrueColor(6, 4, [](int x, int y) { return qRgb(x * 40, y * 60, 90); })),
                         Path("a.jpg"));
        ScriptedHost host;
        TBatchSettings s = ConvertTo("jpg");
        s.DeleteSource = deleteSource;
        const TBatchResult r = TBatchRun(host).Run({Path("a.jpg")}, s);
        EXPECT_EQ(Files(), (deleteSource ? QStringList{"a.JPG"} : QStringList{"a.JPG", "a.jpg"}));
        EXPECT_EQ(Width(Path("a.JPG")), 6);
        // No question is expected, because a.JPG did not exist before the run.
        EXPECT_TRUE(host.asked.isEmpty());
        EXPECT_EQ(r.Message(), "Convert finished successfully");
        // One source gives a start report (0, 1) and one step (1, 1) after it.
        EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    }
}

TEST_F(BatchRun, TheSameFileIsRewrittenInPlaceAndNeverDeleted)
{
    // The target is the source itself: by name, and by another path (a link to the folder) that a
    // comparison of names would take for a different file and delete after writing it.
    QDir().mkpath(Path("in"));
    // A link named alias points at the folder in. ASSERT ends the test if the link cannot be made,
    // since the second case depends on it.
    ASSERT_TRUE(QFile::link(Path("in"), Path("alias")));
    struct Case {
        const char* outputDir;
        const char* target;
    } cases[] = {{"", "in/b.PNG"}, {"alias", "alias/b.PNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The source holds PPM bytes under a .PNG name. The PNG signature checked below therefore
        // shows that the file was really rewritten.
        WriteFile(Path("in/b.PNG"), Ppm(6, 4));
        ScriptedHost host;
        // The target exists because it is the source, so exactly one overwrite question is
        // expected, and it is answered Yes.
        host.overwrite = {TOverwriteAnswer::Yes};
        TBatchSettings s = ConvertTo("png");
        s.DeleteSource = true;
        // An empty outputDir becomes an empty QString, which means writing beside the source.
        s.OutputDir = *c.outputDir ? Path(c.outputDir) : QString();
        const TBatchResult r = TBatchRun(host).Run({Path("in/b.PNG")}, s);
        EXPECT_EQ(host.asked, QStringList{"File 'b.PNG' is existing, overwrite it?"});
        EXPECT_TRUE(r.Errors.isEmpty()) << r.ErrorText().toStdString();
        // The file must survive DeleteSource, still load, and now start with the PNG signature.
        EXPECT_EQ(Width(Path("in/b.PNG")), 6);
        EXPECT_TRUE(ReadFile(Path("in/b.PNG")).startsWith("\x89PNG"));
    }
}

TEST_F(BatchRun, RenameCopiesOrMovesAndCaseMakesAnotherFile)
{
    struct Case {
        bool deleteSource;
        TRenameRules::Case change;
        QStringList after;
    } cases[] = {
        {false, TRenameRules::Case::Keep, {"a.jpg", "new_a.jpg"}},
        {true, TRenameRules::Case::Keep, {"new_a.jpg"}},
        // A.JPG and a.jpg are two names for two files: the copy is made, or the file moved.
        {false, TRenameRules::Case::Upper, {"A.JPG", "a.jpg"}},
        {true, TRenameRules::Case::Upper, {"A.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.join(u' ').toStdString());
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
        WriteFile(Path("a.jpg"), "bytes of a");
        ScriptedHost host;
        TBatchSettings s;
        s.Action = TBatchAction::Rename;
        s.DeleteSource = c.deleteSource;
        // Only the Keep cases get the prefix, so that they still produce a new name. The Upper
        // cases get their new name from the case change alone.
        if (c.change == TRenameRules::Case::Keep)
            s.Naming.Rename.Prefix = QStringLiteral("new_");
        s.Naming.Rename.ChangeCase = c.change;
        const TBatchResult r = TBatchRun(host).Run({Path("a.jpg")}, s);
        EXPECT_EQ(Files(), c.after);
        // The content check follows the bytes to whichever name the case expects.
        const QString target = c.change == TRenameRules::Case::Keep ? Path("new_a.jpg") : Path("A.JPG");
        EXPECT_EQ(ReadFile(target), "bytes of a");
        EXPECT_EQ(r.Message(), "Rename finished successfully");
    }
}

TEST_F(BatchRun, SimulationTouchesNothingAndListsTheNewNames)
{
    const QStringList sources = {Picture("x.ppm"), Picture("y.ppm")};
    // This file shares its name with a simulated new name but lies outside the output folder. The
    // test checks that it is left untouched.
    WriteFile(Path("X.GIF"), "already there");
    ScriptedHost host;
    TBatchSettings s = ConvertTo("gif");
    s.Action = TBatchAction::ConvertAndRename;
    s.Simulate = true;
    // The output folder does not exist. A simulation must neither create it nor ask about creating
    // it, so asked stays empty.
    s.OutputDir = Path("not-yet");
    s.Naming.Rename.ChangeCase = TRenameRules::Case::Upper;
    const TBatchResult r = TBatchRun(host).Run(sources, s);
    // The names are upper-cased along with the extension taken from the gif target.
    EXPECT_EQ(r.SimulationNames(), (QStringList{"X.GIF", "Y.GIF"}));
    ASSERT_EQ(r.Simulation.size(), 2);
    EXPECT_EQ(r.Simulation[1].Source, Path("y.ppm"));
    EXPECT_EQ(r.Simulation[1].Target, Path("not-yet/Y.GIF"));
    EXPECT_EQ(Files(), (QStringList{"X.GIF", "x.ppm", "y.ppm"}));
    EXPECT_EQ(ReadFile(Path("X.GIF")), "already there");
    EXPECT_FALSE(QFileInfo::exists(Path("not-yet")));
    EXPECT_TRUE(host.asked.isEmpty());
    EXPECT_EQ(r.Message(), "Convert && Rename finished successfully");
}

// Each case queues overwrite answers for three existing targets, p.BMP, q.BMP and r.BMP.
TEST_F(BatchRun, OverwriteAnswers)
{
    using A = TOverwriteAnswer;
    struct Case {
        std::deque<A> answers;
        // asked is the number of questions the run should ask before the answers take over. For
        // example, NoToAll asks once and declines all three.
        int asked;
        QList<bool> rewritten;  // each of the three targets
        bool aborted;
        int steps;  // progress steps after the start
        int declined;
    } cases[] = {
        {{A::Yes, A::No, A::Yes}, 3, {true, false, true}, false, 3, 1},
        {{A::NoToAll}, 1, {false, false, false}, false, 3, 3},
        {{A::No, A::YesToAll}, 2, {false, true, true}, false, 3, 1},
        // Cancel ends the run before the file in hand, without its progress step.
        {{A::Yes, A::Cancel}, 2, {true, false, false}, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        QStringList sources;
        // Every pass rewrites the sources and resets each target to "old", so every target exists
        // and can prompt.
        for (const char* name : {"p", "q", "r"}) {
            sources << Picture(QLatin1String(name) + QStringLiteral(".ppm"));
            WriteFile(Path(QLatin1String(name) + QStringLiteral(".BMP")), "old");
        }
        ScriptedHost host;
        host.overwrite = c.answers;
        const TBatchResult r = TBatchRun(host).Run(sources, ConvertTo("bmp"));
        EXPECT_EQ(host.asked.size(), c.asked);
        // Every case asks at least once, and the first question is always about p.BMP.
        EXPECT_EQ(host.asked.value(0), "File 'p.BMP' is existing, overwrite it?");
        QList<bool> rewritten;
        for (const char* name : {"p", "q", "r"})
            rewritten << (ReadFile(Path(QLatin1String(name) + QStringLiteral(".BMP"))) != "old");
        EXPECT_EQ(rewritten, c.rewritten);
        EXPECT_EQ(r.Aborted, c.aborted);
        // The extra 1 is the start report (0, 3) that comes before the per-file steps.
        EXPECT_EQ(int(host.progress.size()), 1 + c.steps);
        EXPECT_EQ(r.Declined.size(), c.declined);
        // Declined files and Cancel still give the success message; only errors change it.
        EXPECT_EQ(r.Message(), "Convert finished successfully");
    }
}

TEST_F(BatchRun, ErrorsAreCollectedAndTheRunGoesOn)
{
    // The file has a bmp name but text content, so loading it fails and the run must go on to the
    // next source.
    WriteFile(Path("bad.bmp"), "not a bitmap at all");
    const QStringList sources = {Path("bad.bmp"), Picture("good.ppm")};
    ScriptedHost host;
    const TBatchResult converted = TBatchRun(host).Run(sources, ConvertTo("png"));
    // A failed conversion is reported as a heading, a carriage return, and then the file's path
    // with the loader's text.
    EXPECT_EQ(converted.Message(), QStringLiteral("There are errors in Convert process:\rError in converting file '") +
                                       Path("bad.bmp") +
                                       "': Cannot load image. Invalid or unexpected BMP image format.");
    EXPECT_TRUE(QFileInfo::exists(Path("good.PNG")));
    EXPECT_FALSE(QFileInfo::exists(Path("bad.PNG")));

    // A copy or move that fails reports the system's text alone, and keeps the source.
    TBatchSettings s;
    s.Action = TBatchAction::Rename;
    // The prefix puts a folder that does not exist into the new name, so the copy or move itself
    // fails.
    s.Naming.Rename.Prefix = QStringLiteral("missing-folder/");
    for (const bool move : {false, true}) {
        s.DeleteSource = move;
        // The host from the conversion run is reused. Its recorded questions and progress are not
        // checked here.
        const TBatchResult renamed = TBatchRun(host).Run({Path("good.ppm")}, s);
        // Unlike a conversion, the error here is the system's text alone, with no file name.
        EXPECT_EQ(renamed.Message(), "There are errors in Rename process:\rNo such file or directory");
        EXPECT_TRUE(QFileInfo::exists(Path("good.ppm")));
    }
}

TEST_F(BatchRun, StopEndsTheRunAfterTheFileInHand)
{
    const QStringList sources = {Picture("a.ppm"), Picture("b.ppm"), Picture("c.ppm")};
    ScriptedHost host;
    TBatchRun run(host);
    // The lambda captures run by reference and calls Stop at the first ProcessEvents. By the
    // expectations below, a.ppm is still converted and b.ppm is never started.
    host.events = [&] { run.Stop(); };
    const TBatchResult r = run.Run(sources, ConvertTo("tga"));
    EXPECT_TRUE(r.Stopped);
    // Running reports false once Run has returned, even after a stop.
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(Files(), (QStringList{"a.TGA", "a.ppm", "b.ppm", "c.ppm"}));
    // Only the start report and the step for a.ppm appear; the later files get no step.
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
}

TEST_F(BatchRun, TwoWorkersReportInListOrderAndWaitForEachOther)
{
    // Two sources with one target: the second must see what the first wrote and be asked about it.
    QStringList sources = {Picture("s1.ppm", 0x10)};
    // Garbage content gives the one expected error, and this source is kept even with DeleteSource
    // set.
    WriteFile(Path("bad.pcx"), "garbage");
    // s3.ppm is large enough for its conversion to be still running when s3.bmp comes up.
    WriteFile(Path("s3.ppm"), Ppm(1500, 1000, 0x30));
    sources << Path("bad.pcx") << Picture("s2.ppm", 0x20) << Path("s3.ppm");
    // The content is a PPM of another shade, 0x99, so the pixel read below shows which source
    // produced s3.PNG.
    WriteFile(Path("s3.bmp"), Ppm(6, 4, 0x99));
    sources << Path("s3.bmp");
    ScriptedHost host;
    // The single No answers the question about s3.PNG that comes up when s3.bmp is reached.
    host.overwrite = {TOverwriteAnswer::No};
    TBatchSettings s = ConvertTo("png");
    s.Workers = 2;
    s.DeleteSource = true;
    const TBatchResult r = TBatchRun(host).Run(sources, s);
    EXPECT_EQ(host.asked, QStringList{"File 's3.PNG' is existing, overwrite it?"});
    // Declined holds the target path, not the source path.
    EXPECT_EQ(r.Declined, QStringList{Path("s3.PNG")});
    ASSERT_EQ(r.Errors.size(), 1);
    EXPECT_TRUE(r.Errors[0].startsWith(QStringLiteral("Error in converting file '") + Path("bad.pcx") + "': "));
    std::vector<std::pair<int, int>> steps;
    // The expected reports are (0, 5) through (5, 5), one per list entry in list order. That
    // includes the failed and declined entries, even with two workers.
    for (int i = 0; i <= 5; ++i)
        steps.emplace_back(i, 5);
    EXPECT_EQ(host.progress, steps);
    // Converted sources are gone; the failed one and the declined one stay.
    EXPECT_EQ(Files(), (QStringList{"bad.pcx", "s1.PNG", "s2.PNG", "s3.PNG", "s3.bmp"}));
    TPictureEx s3;
    s3.LoadFromFile(Path("s3.PNG"));
    // The first pixel, masked to RGB, is 0x30 in each channel, which is the shade of s3.ppm. The
    // declined s3.bmp did not replace it.
    EXPECT_EQ(RasterOf(*s3.Graphic()).Pixel(0, 0) & 0xFFFFFF, 0x303030u);
}

TEST(PathList, DuplicatesAreAskedAboutUntilYesToAllOrAbort)
{
    using A = TDuplicateAnswer;
    // again holds two paths already in the list, a.jpg and b.jpg, around two new ones, x.jpg and
    // c.jpg.
    const QStringList first = {"/d/a.jpg", "/d/b.jpg"};
    const QStringList again = {"/d/a.jpg", "/d/x.jpg", "/d/b.jpg", "/d/c.jpg"};
    struct Case {
        std::deque<A> answers;
        int asked;
        QStringList after;
    } cases[] = {
        {{A::Yes, A::Yes}, 2, {"/d/a.jpg", "/d/b.jpg", "/d/x.jpg", "/d/c.jpg"}},
        {{A::YesToAll}, 1, {"/d/a.jpg", "/d/b.jpg", "/d/x.jpg", "/d/c.jpg"}},
        // Abort keeps what was added before it.
        {{A::Yes, A::Abort}, 2, {"/d/a.jpg", "/d/b.jpg", "/d/x.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        TPathList list;
        ScriptedHost host;
        // The first Add has no duplicates, so the empty answer queue is never touched.
        list.Add(first, host);
        host.duplicate = c.answers;
        const TPathList::TAddResult added = list.Add(again, host);
        EXPECT_EQ(list.Paths(), c.after);
        // The first two entries came from the first Add, so Added counts only the rest.
        EXPECT_EQ(added.Added, int(c.after.size()) - 2);
        EXPECT_EQ(added.Aborted, c.answers.back() == A::Abort);
        EXPECT_EQ(host.asked.size(), c.asked);
        EXPECT_EQ(host.asked.value(0), "File 'a.jpg' has already been in the list, skip it?");
    }
    // Paths are compared exactly: a name in another case is another file.
    TPathList list;
    // The single-path Add asks no question. It returns the new index, or −1 for an exact
    // duplicate.
    EXPECT_EQ(list.Add(QStringLiteral("/d/a.jpg")), 0);
    EXPECT_EQ(list.Add(QStringLiteral("/d/A.jpg")), 1);
    EXPECT_EQ(list.Add(QStringLiteral("/d/a.jpg")), -1);
}

TEST(PathList, SortedOrderDrivesTheRenumbering)
{
    ScriptedHost host;
    TPathList list;
    list.Add({"/d/b.jpg", "/d/C.jpg"}, host);
    // From here on the list keeps sorted order. Names compare without regard to case, yet B.jpg is
    // placed before b.jpg even though b.jpg was added first.
    list.SetSorted(true);
    list.Add({"/d/a.jpg", "/d/B.jpg"}, host);
    EXPECT_EQ(list.Paths(), (QStringList{"/d/a.jpg", "/d/B.jpg", "/d/b.jpg", "/d/C.jpg"}));
    // Names returns only the file part of each path, in list order.
    EXPECT_EQ(list.Names(), (QStringList{"a.jpg", "B.jpg", "b.jpg", "C.jpg"}));
    // Indices 3 and 0 refer to C.jpg and a.jpg in the sorted list. Both are removed, whatever
    // order the indices are given in.
    list.Remove({3, 0});
    // Turning sorting off keeps the current order, so 0.jpg goes to the end.
    list.SetSorted(false);
    list.Add(QStringLiteral("/d/0.jpg"));
    EXPECT_EQ(list.Paths(), (QStringList{"/d/B.jpg", "/d/b.jpg", "/d/0.jpg"}));

    TBatchSettings s;
    s.Action = TBatchAction::Rename;
    s.Simulate = true;
    s.Naming.Renumber = true;
    // Each entry gets the number 1 + index × 1 placed before its name. For example, 0.jpg at index
    // 2 becomes 30.jpg.
    s.Naming.Number.PrefixNum = QStringLiteral("1");
    s.Naming.Number.IncNum = QStringLiteral("1");
    EXPECT_EQ(TBatchRun(host).Run(list.Paths(), s).SimulationNames(), (QStringList{"1B.jpg", "2b.jpg", "30.jpg"}));
    // Turning sorting on again re-sorts the existing entries, and 0.jpg moves to the front.
    list.SetSorted(true);
    EXPECT_EQ(list.Paths(), (QStringList{"/d/0.jpg", "/d/B.jpg", "/d/b.jpg"}));
    // The numbers follow the new order, so the same files get new numbers.
    EXPECT_EQ(TBatchRun(host).Run(list.Paths(), s).SimulationNames(), (QStringList{"10.jpg", "2B.jpg", "3b.jpg"}));
}

TEST(BatchTargets, TheFifteenTypesInTheirOrder)
{
    // The filter lists fifteen entries, each written as description(*.EXT)|*.EXT and joined by
    // '|'. A type's position in this list is its target type number.
    EXPECT_EQ(BatchTargetFilter(),
              "JPEG images(*.JPG)|*.JPG|CompuServe (87a, 89a)(*.GIF)|*.GIF|Portable network graphic(*.PNG)|*.PNG|"
              "Tagged image file format(*.TIF)|*.TIF|Windows icons(*.ICO)|*.ICO|Crypted image file(*.CIF)|*.CIF|"
              "Windows bitmaps(*.BMP)|*.BMP|Wireless Bitmap(*.WBMP)|*.WBMP|Windows enhanced metafiles(*.EMF)|*.EMF|"
              "ZSoft Paintbrush(*.PCX)|*.PCX|Word 5.x screen capture images(*.SCR)|*.SCR|"
              "Truevision TARGA(*.TGA)|*.TGA|Plain Text File(*.PTF)|*.PTF|WebP images(*.WEBP)|*.WEBP|"
              "AVIF images(*.AVIF)|*.AVIF");
    // Counting from 0, JPG, GIF, PNG, TIF, ICO, CIF and BMP come before WBMP, so WBMP is 7.
    EXPECT_EQ(BatchTargetTypeOf(QStringLiteral("wbmp")), 7);
    // A leading dot and letter case are ignored. jpeg is not one of the fifteen extensions, so it
    // gives −1.
    EXPECT_EQ(BatchTargetTypeOf(QStringLiteral(".Jpg")), 0);
    EXPECT_EQ(BatchTargetTypeOf(QStringLiteral("jpeg")), -1);
}
