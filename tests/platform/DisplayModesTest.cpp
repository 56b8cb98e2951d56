// The "Set Display Mode" page without widgets: entry texts, the selection of the mode in force, the
// order of questions, test and change with the report of every result (on a fake backend), the stored
// default; and a real run through XRandR on a private Xorg server with the dummy video driver, checked
// with xrandr.

#include "platform/DisplayModes.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace vantoric {
// Readable modes in failure messages.
void PrintTo(const TDisplayMode& mode, std::ostream* os)
{
    *os << DisplayModeText(mode).toStdString();
}
}  // namespace vantoric

namespace vantoric::test {

namespace {

// Argument order differs from the struct's, which is {width, height, bits, flags, frequency}, so
// cases read as size, depth and rate with flags last and defaulting to 0.
constexpr TDisplayMode Mode(int w, int h, int bits, int hz, uint32_t flags = 0)
{
    return {w, h, bits, flags, hz};
}

// Backend held in memory: Mode(-1) gives the mode in force, 0 to size-1 the listed modes, anything
// else nullopt; Test and Apply record their calls and return the results the test sets.
class FakeBackend : public TDisplayBackend {
public:
    std::vector<TDisplayMode> modes;
    std::optional<TDisplayMode> current;
    DisplayChangeResult testResult = DisplayChangeResult::Successful;
    DisplayChangeResult applyResult = DisplayChangeResult::Successful;
    bool throwOnApply = false;
    // Tests compare this list to check that testing comes before applying and that nothing runs
    // after a refusal.
    QStringList calls;  // "test TEXT", "apply TEXT" in order

    QString OutputName() override { return QStringLiteral("FAKE0"); }
    std::optional<TDisplayMode> Mode(int n) override
    {
        if (n == -1)
            return current;
        // Any number past the last mode gives nullopt, which is how a loop over Mode(n) finds the
        // end.
        if (n >= 0 && n < int(modes.size()))
            return modes[size_t(n)];
        return std::nullopt;
    }
    DisplayChangeResult Test(const TDisplayMode& mode) override
    {
        calls << QStringLiteral("test ") + DisplayModeText(mode);
        return testResult;
    }
    DisplayChangeResult Apply(const TDisplayMode& mode) override
    {
        calls << QStringLiteral("apply ") + DisplayModeText(mode);
        // Throwing before current is assigned leaves the mode in force unchanged, so the list
        // still selects entry 1 afterwards.
        if (throwOnApply)
            throw std::runtime_error("lost the display");
        // Only a successful apply moves current; after any failed result the refilled list still
        // selects the old entry.
        if (applyResult == DisplayChangeResult::Successful)
            current = mode;
        return applyResult;
    }
};

struct Prompt {
    QString text, caption;
    TMessageIcon icon;
};

// Gives the same answer to every question and keeps each question and message in order, so tests
// can check text, caption and icon.
class RecordingPrompts : public TDisplayModePrompts {
public:
    bool answer = true;
    std::vector<Prompt> questions, messages;

    bool Confirm(const QString& text, const QString& caption, TMessageIcon icon) override
    {
        questions.push_back({text, caption, icon});
        return answer;
    }
    void Show(const QString& text, const QString& caption, TMessageIcon icon) override
    {
        messages.push_back({text, caption, icon});
    }
};

// A store of the test's own, so that no test sees another's default.
std::unique_ptr<RegistryStore> FreshStore()
{
    // Static, so the count runs across every test in the process: the second call yields
    // "display-2/registry.json", and no two stores share a folder.
    static int count = 0;
    return std::make_unique<RegistryStore>(TempDir() + QStringLiteral("/display-%1/registry.json").arg(++count));
}

// Three modes with the second in force.
struct Page {
    // Members are built in the order declared, so backend, prompts and store exist before list
    // takes references to them; moving list above them would hand it unbuilt objects.
    FakeBackend backend;
    RecordingPrompts prompts;
    std::unique_ptr<RegistryStore> store = FreshStore();
    TDisplayModeList list{backend, prompts, store.get()};

    Page()
    {
        // Three distinct modes with the second one in force, so after Fill the list selects entry
        // 1 and entries 0 and 2 are the ones to change to.
        backend.modes = {Mode(640, 480, 16, 60), Mode(800, 600, 32, 75), Mode(1024, 768, 32, 60)};
        backend.current = backend.modes[1];
        list.Fill();
    }
};

}  // namespace

TEST(DisplayModes, EntryTexts)
{
    // Colour text depends on the depth alone: 4 gives 16 colors, 8 gives 256 colors, 16 High
    // color, 24 and 32 True Color; depths such as 15 and 1 get none.
    const std::pair<TDisplayMode, const char*> cases[] = {
        {Mode(1024, 768, 32, 75), "1024 x 768 x 32 bit(True Color) Noninterlaced 75 HZ"},
        {Mode(1024, 768, 24, 60), "1024 x 768 x 24 bit(True Color) Noninterlaced 60 HZ"},
        {Mode(640, 480, 4, 60), "640 x 480 x 4 bit(16 colors) Noninterlaced 60 HZ"},
        {Mode(640, 480, 8, 72), "640 x 480 x 8 bit(256 colors) Noninterlaced 72 HZ"},
        {Mode(800, 600, 16, 85), "800 x 600 x 16 bit(High color) Noninterlaced 85 HZ"},
        {Mode(1024, 768, 8, 87, kDisplayInterlaced), "1024 x 768 x 8 bit(256 colors) Interlaced 87 HZ"},
        // Frequency 0 (the driver's default) leaves out the rate; other depths have no colour text.
        {Mode(800, 600, 15, 0), "800 x 600 x 15 bit Noninterlaced"},
        {Mode(1280, 1024, 32, 0), "1280 x 1024 x 32 bit(True Color) Noninterlaced"},
        {Mode(640, 480, 1, 0, kDisplayInterlaced), "640 x 480 x 1 bit Interlaced"},
        // Only the flag bit 2 means interlaced.
        {Mode(640, 480, 8, 60, 1 | 4), "640 x 480 x 8 bit(256 colors) Noninterlaced 60 HZ"},
    };
    for (const auto& [mode, text] : cases)
        EXPECT_EQ(DisplayModeText(mode), QString::fromLatin1(text));
}

TEST(DisplayModes, FillingSelectsTheModeInForceOnlyWhenEveryFieldMatches)
{
    FakeBackend backend;
    RecordingPrompts prompts;
    TDisplayModeList list(backend, prompts);
    // The first and third modes are identical, so the "two alike" case shows which duplicate the
    // selection lands on.
    backend.modes = {Mode(800, 600, 32, 60), Mode(800, 600, 32, 75), Mode(800, 600, 32, 60)};
    struct Case {
        const char* name;
        std::optional<TDisplayMode> current;
        int index;
    } cases[] = {
        {"exact match", Mode(800, 600, 32, 75), 1},
        {"two alike: the last", Mode(800, 600, 32, 60), 2},
        {"other refresh rate", Mode(800, 600, 32, 72), -1},
        {"other depth", Mode(800, 600, 16, 75), -1},
        {"interlaced", Mode(800, 600, 32, 75, kDisplayInterlaced), -1},
        {"output off", std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same list is refilled for every case, so Fill must clear the previous case's
        // selection; otherwise the no-match cases would keep an old index.
        backend.current = c.current;
        list.Fill();
        EXPECT_EQ(list.Entries(), QStringList({"800 x 600 x 32 bit(True Color) Noninterlaced 60 HZ",
                                               "800 x 600 x 32 bit(True Color) Noninterlaced 75 HZ",
                                               "800 x 600 x 32 bit(True Color) Noninterlaced 60 HZ"}));
        EXPECT_EQ(list.ItemIndex(), c.index);
    }
    // A driver that gives no refresh rates: no " HZ" anywhere. No modes at all: an empty list.
    backend.modes = {Mode(800, 600, 24, 0), Mode(640, 480, 24, 0)};
    backend.current = backend.modes[1];
    list.Fill();
    EXPECT_EQ(list.Entries(), QStringList({"800 x 600 x 24 bit(True Color) Noninterlaced",
                                           "640 x 480 x 24 bit(True Color) Noninterlaced"}));
    EXPECT_EQ(list.ItemIndex(), 1);
    // With no modes the list is empty and nothing can be selected, so ItemIndex is -1.
    backend.modes.clear();
    list.Fill();
    EXPECT_TRUE(list.Entries().isEmpty());
    EXPECT_EQ(list.ItemIndex(), -1);
}

// Change(entry, false) asks for confirmation, tests the mode, applies it, reports the result and
// refills the list; false keeps the stored default untouched.
TEST(DisplayModes, ChangeWarnsThenTestsThenAppliesAndReports)
{
    Page page;
    EXPECT_EQ(page.list.Change(2, false), DisplayChangeResult::Successful);
    ASSERT_EQ(page.prompts.questions.size(), 1u);
    EXPECT_EQ(page.prompts.questions[0].text, kChangeWarning);
    EXPECT_EQ(page.prompts.questions[0].caption, QStringLiteral("System Information"));
    EXPECT_EQ(page.prompts.questions[0].icon, TMessageIcon::Warning);
    // Only the start of the warning is checked; its full text lives in kChangeWarning and is
    // compared above.
    EXPECT_TRUE(kChangeWarning.startsWith(QStringLiteral("Warning: This will change the current display mode")));
    EXPECT_EQ(page.backend.calls, QStringList({"test 1024 x 768 x 32 bit(True Color) Noninterlaced 60 HZ",
                                               "apply 1024 x 768 x 32 bit(True Color) Noninterlaced 60 HZ"}));
    ASSERT_EQ(page.prompts.messages.size(), 1u);
    EXPECT_EQ(page.prompts.messages[0].text, QStringLiteral("The settings change was successful"));
    EXPECT_EQ(page.prompts.messages[0].caption, QStringLiteral("System Information"));
    // Success is reported without an icon; of all the results, only the general failure carries
    // the error icon.
    EXPECT_EQ(page.prompts.messages[0].icon, TMessageIcon::None);
    // Refilled: the new mode is the selected entry; nothing was stored.
    EXPECT_EQ(page.list.ItemIndex(), 2);
    EXPECT_FALSE(page.list.StoredDefault());
}

TEST(DisplayModes, DecliningTheWarningChangesNothingButRefillsTheList)
{
    Page page;
    page.prompts.answer = false;
    // The list was filled while entry 1 was in force; the refill after declining must pick up
    // entry 0.
    page.backend.current = page.backend.modes[0];  // changed by someone else meanwhile
    // nullopt tells the caller that no change was attempted, as distinct from any backend result.
    EXPECT_EQ(page.list.Change(2, true), std::nullopt);
    EXPECT_TRUE(page.backend.calls.isEmpty());
    EXPECT_TRUE(page.prompts.messages.empty());
    EXPECT_EQ(page.list.ItemIndex(), 0);
    EXPECT_FALSE(page.list.StoredDefault());
}

// Every result but success is driven through both stages, testing and applying, and must be
// reported with the same text and icon in each.
TEST(DisplayModes, EveryResultIsReportedWithItsMessage)
{
    struct Row {
        DisplayChangeResult result;
        const char* text;
        TMessageIcon icon;
    } rows[] = {
        {DisplayChangeResult::RestartNeeded, "The computer must be restarted in order for the display mode to work",
         TMessageIcon::None},
        {DisplayChangeResult::BadParameter, "An invalid parameter was passed in", TMessageIcon::None},
        {DisplayChangeResult::BadFlags, "An invalid set of flags was passed in", TMessageIcon::None},
        {DisplayChangeResult::StoringFailed, "Unable to write settings to the registry", TMessageIcon::None},
        {DisplayChangeResult::NotSupported, "The display mode is not supported", TMessageIcon::None},
        {DisplayChangeResult::DriverFailed, "The display driver failed the specified display mode", TMessageIcon::None},
        {DisplayChangeResult::Failed, "There are errors in setting the graphics mode", TMessageIcon::Error},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A test that fails is reported and nothing is applied.
        {
            Page page;
            // The first stage fails at the test, so the entry must never reach Apply.
            page.backend.testResult = row.result;
            EXPECT_EQ(page.list.Change(0, true), row.result);
            EXPECT_EQ(page.backend.calls, QStringList({"test 640 x 480 x 16 bit(High color) Noninterlaced 60 HZ"}));
            ASSERT_EQ(page.prompts.messages.size(), 1u);
            EXPECT_EQ(page.prompts.messages[0].text, QString::fromLatin1(row.text));
            EXPECT_EQ(page.prompts.messages[0].caption, QStringLiteral("System Information"));
            EXPECT_EQ(page.prompts.messages[0].icon, row.icon);
            // The fake never moved the mode in force, so the refilled list still selects entry 1.
            EXPECT_EQ(page.list.ItemIndex(), 1);
            EXPECT_FALSE(page.list.StoredDefault());
        }
        // A change that fails after a good test is reported the same way, and not stored.
        {
            Page page;
            // The second stage passes the test and fails the apply, so both calls are recorded.
            page.backend.applyResult = row.result;
            EXPECT_EQ(page.list.Change(0, true), row.result);
            EXPECT_EQ(page.backend.calls.size(), 2);
            ASSERT_EQ(page.prompts.messages.size(), 1u);
            EXPECT_EQ(page.prompts.messages[0].text, QString::fromLatin1(row.text));
            EXPECT_EQ(page.prompts.messages[0].icon, row.icon);
            EXPECT_FALSE(page.list.StoredDefault());
        }
    }
}

// An entry the list lacks and an exception from the backend both end in Failed with the general
// message and the error icon.
TEST(DisplayModes, ErrorsAlongTheWayEndInTheGeneralMessage)
{
    struct Case {
        const char* name;
        int entry;
        bool throwOnApply;
        int calls;
    } cases[] = {
        {"mode number past the last", 7, false, 0},
        {"backend throws", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.backend.throwOnApply = c.throwOnApply;
        EXPECT_EQ(page.list.Change(c.entry, false), DisplayChangeResult::Failed);
        // Entry 7 is past the three entries, so the backend is never called; a throw during apply
        // comes after the test and apply were both recorded, giving 2.
        EXPECT_EQ(page.backend.calls.size(), c.calls);
        ASSERT_EQ(page.prompts.messages.size(), 1u);
        EXPECT_EQ(page.prompts.messages[0].text, QStringLiteral("There are errors in setting the graphics mode"));
        EXPECT_EQ(page.prompts.messages[0].icon, TMessageIcon::Error);
        EXPECT_EQ(page.list.ItemIndex(), 1);
    }
}

TEST(DisplayModes, WithoutASelectedEntryTheModeInForceIsTestedAndAppliedAgain)
{
    Page page;
    // The fake reports a 72 Hz mode that no entry has, so Fill can select nothing.
    page.backend.current = Mode(800, 600, 32, 72);  // a refresh rate no entry has
    page.list.Fill();
    ASSERT_EQ(page.list.ItemIndex(), -1);
    // Given -1, Change falls back to the mode in force and both tests and applies it, as the
    // recorded calls show.
    EXPECT_EQ(page.list.Change(page.list.ItemIndex(), false), DisplayChangeResult::Successful);
    EXPECT_EQ(page.backend.calls, QStringList({"test 800 x 600 x 32 bit(True Color) Noninterlaced 72 HZ",
                                               "apply 800 x 600 x 32 bit(True Color) Noninterlaced 72 HZ"}));
}

// RestoreDefault asks with a question icon, then applies the stored default, or the output's first
// mode when nothing is stored; Change with true stores the new mode under the output's name.
TEST(DisplayModes, ModifyRegistryStoresTheDefaultThatDefaultModeReturnsTo)
{
    Page page;
    // Nothing stored: the output's first mode, the preferred one.
    EXPECT_EQ(page.list.RestoreDefault(), DisplayChangeResult::Successful);
    ASSERT_EQ(page.prompts.questions.size(), 1u);
    EXPECT_EQ(page.prompts.questions[0].text,
              QStringLiteral("This will restore the default display mode in system's registry. Are you sure?"));
    EXPECT_EQ(page.prompts.questions[0].caption, QStringLiteral("System Information"));
    EXPECT_EQ(page.prompts.questions[0].icon, TMessageIcon::Question);
    EXPECT_EQ(page.backend.current, page.backend.modes[0]);
    EXPECT_EQ(page.list.ItemIndex(), 0);

    EXPECT_EQ(page.list.Change(2, true), DisplayChangeResult::Successful);
    EXPECT_EQ(page.list.StoredDefault(), page.backend.modes[2]);
    EXPECT_EQ(page.prompts.messages.back().text, QStringLiteral("The settings change was successful"));
    // The store holds it where another run of the program (the command line) finds it.
    const RegistryTree tree = page.store->Read();
    // The key is kDisplayModeKey plus a backslash and the output's name, here "FAKE0"; the value
    // Width holds the stored mode's width as a dword, 1024 for entry 2.
    const RegValue* width = tree.Find(kDisplayModeKey + QStringLiteral("\\FAKE0"), QStringLiteral("Width"));
    ASSERT_TRUE(width);
    EXPECT_EQ(width->dword, 1024u);

    // A change without "Modify System's Registry" keeps the stored default.
    EXPECT_EQ(page.list.Change(0, false), DisplayChangeResult::Successful);
    EXPECT_EQ(page.list.StoredDefault(), page.backend.modes[2]);
    const size_t messages = page.prompts.messages.size();
    page.backend.calls.clear();
    // The stored mode is applied directly, without a test call, and no result message follows.
    EXPECT_EQ(page.list.RestoreDefault(), DisplayChangeResult::Successful);
    EXPECT_EQ(page.backend.calls, QStringList({"apply 1024 x 768 x 32 bit(True Color) Noninterlaced 60 HZ"}));
    EXPECT_EQ(page.list.ItemIndex(), 2);
    EXPECT_EQ(page.prompts.messages.size(), messages);  // no report for the default mode

    // Declined: nothing happens.
    page.prompts.answer = false;
    // The mode in force is moved so that the refill, which still happens when declining, visibly
    // selects entry 0.
    page.backend.current = page.backend.modes[0];
    page.backend.calls.clear();
    EXPECT_EQ(page.list.RestoreDefault(), std::nullopt);
    EXPECT_TRUE(page.backend.calls.isEmpty());
    EXPECT_EQ(page.list.ItemIndex(), 0);
}

TEST(DisplayModes, AStoreThatCannotBeWrittenIsReportedAfterTheChange)
{
    Page page;
    const QString blocker = TempDir() + QStringLiteral("/display-blocker");
    // A file sits where the store's folder must be created, so writing the store fails.
    WriteFile(blocker, "a file where the store's folder would be");
    RegistryStore unwritable(blocker + QStringLiteral("/registry.json"));
    // A separate list on the page's backend and prompts but with the unwritable store; the page's
    // own list is left unused.
    TDisplayModeList list(page.backend, page.prompts, &unwritable);
    list.Fill();
    EXPECT_EQ(list.Change(2, true), DisplayChangeResult::StoringFailed);
    EXPECT_EQ(page.prompts.messages.back().text, QStringLiteral("Unable to write settings to the registry"));
    EXPECT_EQ(page.prompts.messages.back().icon, TMessageIcon::None);
    // The store is written only after the change succeeds, so the mode stays changed while
    // StoringFailed is reported.
    EXPECT_EQ(page.backend.current, page.backend.modes[2]);  // the mode itself did change
    EXPECT_EQ(list.ItemIndex(), 2);
}

// ---------------------------------------------------------------------------------------------
// The real run: Xorg with the dummy video driver, the only X server here that can change modes.

namespace {

// Known install locations first, then a search of PATH; an empty result means Xorg is not
// installed.
QString XorgProgram()
{
    for (const char* path : {"/usr/lib/xorg/Xorg", "/usr/libexec/Xorg"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    return QStandardPaths::findExecutable(QStringLiteral("Xorg"));
}

// Returns the first folder holding dummy_drv.so, or an empty string, which Start takes as the
// driver being absent.
QString DummyDriver()
{
    for (const char* dir : {"/usr/lib/xorg/modules/drivers", "/usr/lib64/xorg/modules/drivers"})
        if (QFile::exists(QString::fromLatin1(dir) + QStringLiteral("/dummy_drv.so")))
            return QString::fromLatin1(dir);
    return {};
}

// AutoAddDevices and AutoAddGPU are off so the server takes no real input devices or GPUs; the
// dummy device starts in the first of the listed Modes, the 1024 x 768 the test expects.
const char* const kDummyConfig = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 28.0-80.0
    VertRefresh 48.0-75.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768" "800x600" "640x480"
    EndSubSection
EndSection
)";

// Owns one Xorg process: Start launches it and records ":N" as its name, and the destructor stops
// it.
class DummyXServer {
public:
    // A server that ignores termination for ten seconds is killed, so a hung server cannot outlive
    // the test.
    ~DummyXServer()
    {
        // Terminated, the server removes its lock file and socket.
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    // Returns an empty string on success, else the reason; missing programs give only a reason,
    // while a server that is installed but never reports a number also fails the test.
    QString Start()
    {
        const QString xorg = XorgProgram();
        if (xorg.isEmpty() || DummyDriver().isEmpty())
            return QStringLiteral("needs Xorg and its dummy video driver (Debian: xserver-xorg-core, "
                                  "xserver-xorg-video-dummy)");
        if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            return QStringLiteral("needs xrandr to check the change (Debian: x11-xserver-utils)");
        // Each server gets its own folder, so its configuration, log and stderr do not mix with
        // another run's.
        static int count = 0;
        const QString dir = TempDir() + QStringLiteral("/xorg-%1").arg(++count);
        QDir().mkpath(dir + QStringLiteral("/conf.d"));  // empty: the system's snippets stay out
        WriteFile(dir + QStringLiteral("/xorg.conf"), kDummyConfig);
        log_ = dir + QStringLiteral("/Xorg.log");
        // The server takes the first free display number and writes it to standard output once it
        // accepts clients.
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.setStandardErrorFile(dir + QStringLiteral("/stderr.txt"));
        // -nolisten tcp keeps the server on its local socket, -noreset keeps it from resetting
        // when the last client leaves, and -novtswitch with -sharevts keeps it off the virtual
        // terminals.
        server_.start(xorg, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-config"),
                             dir + QStringLiteral("/xorg.conf"), QStringLiteral("-configdir"),
                             dir + QStringLiteral("/conf.d"), QStringLiteral("-logfile"), log_,
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                             QStringLiteral("-novtswitch"), QStringLiteral("-sharevts")});
        QByteArray number;
        // The number may arrive in pieces; reading stops at the first newline or after 20 seconds
        // without data.
        while (!number.contains('\n') && server_.waitForReadyRead(20000))
            number += server_.readAllStandardOutput();
        bool ok = false;
        // For example "1\n" trims to "1" and gives display ":1"; nothing read, or text that is not
        // a number, leaves ok false.
        const int n = number.trimmed().toInt(&ok);
        if (!ok) {
            // Installed but not starting is a fault of ours (the configuration) or of the machine.
            const QString why = QStringLiteral("Xorg with the dummy driver did not start; the end of its log:\n") +
                                QString::fromUtf8(ReadFile(log_).right(2000));
            ADD_FAILURE() << why.toStdString();
            return why;
        }
        name_ = QStringLiteral(":%1").arg(n);
        return {};
    }

    const QString& Name() const { return name_; }

private:
    QProcess server_;
    QString name_, log_;
};

}  // namespace

// A private Xorg server on the dummy video driver, stopped when the last copy of the result goes;
// null, with the reason in whyNot, when it is not installed here (a server that is installed but does not
// start fails the test). The command line's tests use it too.
std::shared_ptr<const QString> StartDummyXServer(QString& whyNot)
{
    auto server = std::make_shared<DummyXServer>();
    whyNot = server->Start();
    if (!whyNot.isEmpty())
        return nullptr;
    // The aliasing constructor: the result points at the name but shares ownership of the server,
    // so the server runs until the last copy is dropped.
    return std::shared_ptr<const QString>(server, &server->Name());
}

namespace {

// What xrandr (the independent reader) says of the primary output: every mode as (width, height,
// rounded rate) and the one in force.
struct XrandrView {
    std::vector<std::tuple<int, int, int>> modes;
    // Stays (0, 0, 0) if no rate is marked with a star.
    std::tuple<int, int, int> current{0, 0, 0};
    QSize screen;
};

// Walks xrandr's text: the "Screen" line gives the screen size, each unindented line opens an
// output block, and within the connected primary output every indented line gives a size followed
// by its rates.
XrandrView QueryXrandr(const QString& display)
{
    const ProcessResult r = RunProcess(QStringLiteral("xrandr"), {QStringLiteral("--display"), display});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    XrandrView view;
    static const QRegularExpression screen(QStringLiteral("current (\\d+) x (\\d+)"));
    static const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)"));
    // The rate must start the word; a star right after the number marks the mode in force, so
    // "60.32*" yields 60.32 and a non-empty second capture.
    static const QRegularExpression rate(QStringLiteral("^(\\d+\\.\\d+)(\\*?)"));
    bool inPrimary = false;
    for (const QString& line : QString::fromUtf8(r.out).split(u'\n')) {
        if (const auto m = screen.match(line); m.hasMatch() && line.startsWith(QLatin1String("Screen")))
            view.screen = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        // An unindented line opens another output (or is the Screen line), so it decides whether
        // the indented lines that follow are read.
        if (!line.startsWith(u' ')) {
            inPrimary = line.contains(QLatin1String(" connected primary "));
            continue;
        }
        if (!inPrimary)
            continue;
        // simplified collapses runs of spaces, so the first word is the size and the rest are
        // rates.
        const QStringList words = line.simplified().split(u' ');
        const auto wh = size.match(words.value(0));
        if (!wh.hasMatch())
            continue;
        for (const QString& word : words.mid(1)) {
            const auto hz = rate.match(word);
            if (!hz.hasMatch())
                continue;  // a lone "+" (preferred) after a space
            const std::tuple<int, int, int> mode{wh.captured(1).toInt(), wh.captured(2).toInt(),
                                                 int(std::lround(hz.captured(1).toDouble()))};
            view.modes.push_back(mode);
            if (!hz.captured(2).isEmpty())
                view.current = mode;
        }
    }
    return view;
}

// Depth and flags are dropped because xrandr's listing shows only size and rate.
std::tuple<int, int, int> Key(const TDisplayMode& m)
{
    return {m.width, m.height, m.frequency};
}

}  // namespace

TEST(DisplayModesOnXorg, ListsChangesAndRestoresTheDummyDriversMode)
{
    QString whyNot;
    const auto display = StartDummyXServer(whyNot);
    if (!display)
        GTEST_SKIP() << whyNot.toStdString();
    // The backend talks XRandR to the private server; the list uses the recording prompts, which
    // always agree.
    const auto backend = MakeXRandRBackend(*display);
    RecordingPrompts prompts;
    const auto store = FreshStore();
    TDisplayModeList list(*backend, prompts, store.get());
    list.Fill();

    // The same modes as xrandr lists (it groups them by name, so the order differs), all 24 bits deep.
    const XrandrView before = QueryXrandr(*display);
    ASSERT_FALSE(before.modes.empty());
    std::vector<std::tuple<int, int, int>> ours;
    // Counting up until Mode(n) gives nullopt visits every mode the backend has, in its own order.
    for (int n = 0; backend->Mode(n); ++n) {
        ours.push_back(Key(*backend->Mode(n)));
        EXPECT_EQ(backend->Mode(n)->bitsPerPixel, 24);
        EXPECT_EQ(list.Entries()[n], DisplayModeText(*backend->Mode(n)));
    }
    // Both sides are sorted before comparing because xrandr groups modes by name and lists them in
    // a different order.
    std::vector<std::tuple<int, int, int>> theirs = before.modes;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(backend->OutputName(), QStringLiteral("DUMMY0"));
    ASSERT_EQ(before.current, std::make_tuple(1024, 768, 75));
    const int original = list.ItemIndex();
    ASSERT_GE(original, 0);
    EXPECT_EQ(list.Entries()[original], QStringLiteral("1024 x 768 x 24 bit(True Color) Noninterlaced 75 HZ"));

    // A mode the output lacks fails its test and changes nothing.
    const std::pair<TDisplayMode, DisplayChangeResult> refused[] = {
        {Mode(1000, 700, 24, 60), DisplayChangeResult::NotSupported},
        {Mode(800, 600, 16, 60), DisplayChangeResult::NotSupported},  // XRandR cannot change the depth
        {Mode(800, 600, 24, 61), DisplayChangeResult::NotSupported},
        {Mode(800, 600, 24, 60, 4), DisplayChangeResult::BadFlags},
        {Mode(0, 600, 24, 60), DisplayChangeResult::BadParameter},
    };
    for (const auto& [mode, result] : refused) {
        SCOPED_TRACE(DisplayModeText(mode).toStdString());
        EXPECT_EQ(backend->Test(mode), result);
        EXPECT_EQ(backend->Apply(mode), result);
    }
    // After all the refusals, xrandr must still show the original mode in force.
    EXPECT_EQ(QueryXrandr(*display).current, before.current);

    // Down to 640 x 480 at 60 Hz, the screen shrinking with it.
    const int small = list.IndexOf(QStringLiteral("640 x 480 x 24 bit(True Color) Noninterlaced 60 HZ"));
    ASSERT_GE(small, 0);
    EXPECT_EQ(list.Change(small, false), DisplayChangeResult::Successful);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("The settings change was successful"));
    XrandrView after = QueryXrandr(*display);
    EXPECT_EQ(after.current, std::make_tuple(640, 480, 60));
    EXPECT_EQ(after.screen, QSize(640, 480));
    EXPECT_EQ(list.ItemIndex(), small);

    // Back up to the original mode, stored as the default.
    EXPECT_EQ(list.Change(original, true), DisplayChangeResult::Successful);
    after = QueryXrandr(*display);
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(after.screen, QSize(1024, 768));
    EXPECT_EQ(list.StoredDefault(), Mode(1024, 768, 24, 75));

    // Away to 800 x 600 by someone else, and "Default Mode" returns to the stored one.
    ASSERT_EQ(RunProcess(QStringLiteral("xrandr"), {QStringLiteral("--display"), *display, QStringLiteral("--output"),
                                                    QStringLiteral("DUMMY0"), QStringLiteral("--mode"),
                                                    QStringLiteral("800x600"), QStringLiteral("--rate"),
                                                    QStringLiteral("60.32")})
                  .exitCode,
              0);
    // Refilling picks up a change made outside the list, so the selection moves to the 800 x 600
    // entry.
    list.Fill();
    EXPECT_EQ(list.Entries()[list.ItemIndex()], QStringLiteral("800 x 600 x 24 bit(True Color) Noninterlaced 60 HZ"));
    EXPECT_EQ(list.RestoreDefault(), DisplayChangeResult::Successful);
    after = QueryXrandr(*display);
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(after.screen, QSize(1024, 768));
    EXPECT_EQ(list.ItemIndex(), original);
}

TEST(DisplayModesOnXorg, NoDisplayMeansNoModesAndFailedChanges)
{
    // No server is expected on display 65000, so every query finds nothing and every change fails.
    const auto backend = MakeXRandRBackend(QStringLiteral(":65000"));
    EXPECT_FALSE(backend->Mode(-1));
    EXPECT_FALSE(backend->Mode(0));
    EXPECT_TRUE(backend->OutputName().isEmpty());
    EXPECT_EQ(backend->Test(Mode(800, 600, 24, 60)), DisplayChangeResult::Failed);
    EXPECT_EQ(backend->Apply(Mode(800, 600, 24, 60)), DisplayChangeResult::Failed);
}

}  // namespace vantoric::test
