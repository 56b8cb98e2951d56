// vantoric-cli display-modes: the list with the mode in force marked, a change applied and reported on
// the dummy-driver Xorg server (checked with xrandr), the stored default, the first connected output of
// an X server without a primary one (Xvfb), and the command's errors.

#include "support/TestSupport.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace vantoric::test {

// tests/platform/DisplayModesTest.cpp: a private Xorg server on the dummy video driver.
std::shared_ptr<const QString> StartDummyXServer(QString& whyNot);

namespace {

// Decodes the command's standard output as UTF-8 so it can be compared with QString literals.
QString Out(const ProcessResult& r)
{
    return QString::fromUtf8(r.out);
}

// xrandr's line of the mode in force, simplified: "640x480 75.00 72.81 59.94*".
QString XrandrCurrentLine(const QString& display)
{
    // Mode lines in xrandr's listing are the ones indented by three spaces, and the one holding
    // '*' is the mode in force. simplified() collapses the column padding and removing '+' drops
    // the preferred-mode mark, so "   1024x768     75.03*+  70.07    60.00" becomes "1024x768
    // 75.03* 70.07 60.00". An empty string comes back when no line is marked, and the callers'
    // comparisons then fail.
    const ProcessResult r = RunProcess(QStringLiteral("xrandr"), {QStringLiteral("--display"), display});
    for (const QString& line : QString::fromUtf8(r.out).split(u'\n'))
        if (line.startsWith(QLatin1String("   ")) && line.contains(u'*'))
            return line.simplified().remove(u'+').trimmed();
    return {};
}

// How many modes xrandr lists: one refresh rate each.
int XrandrModeCount(const QString& display)
{
    // Each indented mode line is cut to what follows its first space, which leaves the mode name
    // out, and the decimal numbers left are counted: "   1024x768     75.03*+  70.07    60.00"
    // adds 3. The total is compared with the number of lines the command lists.
    const ProcessResult r = RunProcess(QStringLiteral("xrandr"), {QStringLiteral("--display"), display});
    static const QRegularExpression rate(QStringLiteral("\\b\\d+\\.\\d+\\b"));
    int count = 0;
    for (const QString& line : QString::fromUtf8(r.out).split(u'\n'))
        if (line.startsWith(QLatin1String("   ")))
            count += int(line.mid(3).section(u' ', 1).count(rate));
    return count;
}

}  // namespace

TEST(DisplayModesCommandLine, ListsChangesAndRestoresOnTheDummyDriver)
{
    QString whyNot;
    // A null pointer means no dummy-driver server could be started; whyNot then holds the reason,
    // and the test is skipped rather than failed.
    const auto display = StartDummyXServer(whyNot);
    if (!display)
        GTEST_SKIP() << whyNot.toStdString();
    // These are the texts the list prints for a mode, without the two-character marker in front,
    // and --set takes the same text back.
    const QString original = QStringLiteral("1024 x 768 x 24 bit(True Color) Noninterlaced 75 HZ");
    const QString small = QStringLiteral("640 x 480 x 24 bit(True Color) Noninterlaced 60 HZ");
    // Both lambdas read *display each time they run; set() appends any extra flags after the mode
    // text.
    auto list = [&] { return Cli({QStringLiteral("display-modes"), QStringLiteral("--display"), *display}); };
    auto set = [&](const QString& text, const QStringList& more = {}) {
        return Cli(QStringList{QStringLiteral("display-modes"), QStringLiteral("--display"), *display,
                               QStringLiteral("--set"), text} +
                   more);
    };

    ProcessResult r = list();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = Out(r).split(u'\n', Qt::SkipEmptyParts);
    // Exactly one line carries the "* " marker, and it is the 1024 x 768 mode at 75 HZ; unmarked
    // entries are indented by two spaces.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\* "))), QStringList({"* " + original}));
    EXPECT_TRUE(lines.contains("  " + small)) << r.out.toStdString();
    // One list line per xrandr rate, so every mode-and-rate pair is listed once.
    EXPECT_EQ(lines.size(), XrandrModeCount(*display)) << r.out.toStdString();

    r = set(small);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Out(r), QStringLiteral("The settings change was successful\n"));
    // The entry listed as 60 HZ is xrandr's 59.94 rate at 640x480, now marked as in force.
    EXPECT_EQ(XrandrCurrentLine(*display), QStringLiteral("640x480 75.00 72.81 59.94*"));
    r = list();
    EXPECT_EQ(Out(r).split(u'\n').filter(QRegularExpression(QStringLiteral("^\\* "))), QStringList({"* " + small}));

    // Back, and kept as the default that --default returns to after someone else's change.
    r = set(original, {QStringLiteral("--store")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The 75 HZ text maps to xrandr's 75.03 rate; --store has also saved it as the default.
    EXPECT_EQ(XrandrCurrentLine(*display), QStringLiteral("1024x768 75.03* 70.07 60.00"));
    // The mode is changed behind the command's back on output DUMMY0, so --default below has to
    // restore the stored mode rather than keep the current one.
    ASSERT_EQ(RunProcess(QStringLiteral("xrandr"), {QStringLiteral("--display"), *display, QStringLiteral("--output"),
                                                    QStringLiteral("DUMMY0"), QStringLiteral("--mode"),
                                                    QStringLiteral("800x600")})
                  .exitCode,
              0);
    EXPECT_TRUE(XrandrCurrentLine(*display).startsWith(QLatin1String("800x600 ")));
    r = Cli({QStringLiteral("display-modes"), QStringLiteral("--display"), *display, QStringLiteral("--default")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Out(r), QStringLiteral("The settings change was successful\n"));
    // After --default, the stored 1024x768 at 75.03 is in force again.
    EXPECT_EQ(XrandrCurrentLine(*display), QStringLiteral("1024x768 75.03* 70.07 60.00"));

    // A mode the list does not hold.
    r = set(QStringLiteral("1024 x 768 x 24 bit(True Color) Noninterlaced 61 HZ"));
    // A text that matches no listed entry fails with exit code 1 and leaves the mode in force
    // unchanged, as the next check shows.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("No display mode reads")) << r.err.toStdString();
    EXPECT_EQ(XrandrCurrentLine(*display), QStringLiteral("1024x768 75.03* 70.07 60.00"));
}

// Xvfb marks no output primary and gives its one mode no timings: the first connected output is used
// and its entry has no refresh rate.
TEST(DisplayModesCommandLine, UsesTheFirstConnectedOutputWhereNoneIsPrimary)
{
    // The test is skipped, not failed, when no Xvfb executable is on the path.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "needs Xvfb (Debian: xvfb)";
    XvfbDisplay server(QStringLiteral("800x600x24"));
    ASSERT_TRUE(server.Ok()) << "Xvfb did not start";
    const QString display = server.Name();

    ProcessResult r = Cli({QStringLiteral("display-modes"), QStringLiteral("--display"), display});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Xvfb offers one mode without timings, so the only line is marked and has no HZ part.
    EXPECT_EQ(Out(r), QStringLiteral("* 800 x 600 x 24 bit(True Color) Noninterlaced\n"));
    r = Cli({QStringLiteral("display-modes"), QStringLiteral("--display"), display, QStringLiteral("--set"),
             QStringLiteral("800 x 600 x 24 bit(True Color) Noninterlaced")});
    // Setting the mode already in force, by its exact listed text without a rate, still reports
    // success.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Out(r), QStringLiteral("The settings change was successful\n"));
}

TEST(DisplayModesCommandLine, Errors)
{
    // Exit code 1 is expected where the command runs and fails, and 2 where the arguments
    // themselves are refused; message only has to appear somewhere in standard error.
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"display-modes", "--display", ":65000"}, 1, "No display modes"},
        {{"display-modes", "--display", ":65000", "--set", "640 x 480 x 24 bit(True Color) Noninterlaced 60 HZ"}, 1,
         "No display modes"},
        {{"display-modes", "--store"}, 2, "--store needs --set TEXT"},
        {{"display-modes", "--set", "x", "--default"}, 2, "--set or --default, not both"},
        {{"display-modes", "file.bmp"}, 2, "takes no FILE"},
        {{"display-modes", "--rate", "60"}, 2, "unknown option --rate"},
        {{"display-modes", "--set"}, 2, "--set needs a value"},
    };
    for (const Case& c : cases) {
        // Labels each failure with the arguments of its case.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // No case may write anything to standard output.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

}  // namespace vantoric::test
