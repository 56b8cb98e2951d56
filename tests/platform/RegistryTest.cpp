/*
 * Tests the JSON-file registry: key paths and value names that ignore case, typed DWORD and string
 * values, erasing keys, damaged or unreadable files, symbolic links, the per-user store location,
 * and concurrent writers. The test binary also serves as its own second writer. A global
 * initializer checks the environment before main; when the worker variables are set, it writes
 * values and ends the process. StartWriter launches the same executable that way. The concurrency
 * tests then read the file once through a fresh store and check that each writer's values all
 * arrived.
 */
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace vantoric;

namespace {

// Started with VANTORIC_REGISTRY_WORKER_STORE set, this binary is a second writer for the tests below:
// it waits for the "go" file, writes COUNT DWORD values named "<NAME>-<i>" into kRaceKey of the
// store and exits, all before main() starts the test run.
const char* const kRaceKey = "Software\\Race";

// Writes one DWORD per index, so writer "p1" with count 30 makes the values "p1-0" to "p1-29",
// holding 0 to 29. Each value goes through its own WriteDWord call.
void WriteMany(RegistryStore& store, const QString& name, int count)
{
    RegistryKey key(store, QString::fromLatin1(kRaceKey));
    for (int i = 0; i < count; ++i)
        key.WriteDWord(QStringLiteral("%1-%2").arg(name).arg(i), uint32_t(i));
}

// Polls once a millisecond so that writers waiting on the same go file start close together. It
// returns false after about 20 seconds without the file.
bool WaitForFile(const QString& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QFile::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs during static initialization, before main. With no store variable it returns 0 at once and
// the normal test run goes ahead. Otherwise it never returns. The exit status is 3 when the go
// file never appeared, 2 when the store threw, and 0 otherwise.
int RunAsWorkerWhenAsked()
{
    const QString storePath = qEnvironmentVariable("VANTORIC_REGISTRY_WORKER_STORE");
    if (storePath.isEmpty())
        return 0;
    int status = 0;
    try {
        const QString go = qEnvironmentVariable("VANTORIC_REGISTRY_WORKER_GO");
        // An empty go path means start writing at once. A timed-out wait only sets status 3; the
        // writes still run.
        if (!go.isEmpty() && !WaitForFile(go))
            status = 3;
        RegistryStore store(storePath);
        WriteMany(store, qEnvironmentVariable("VANTORIC_REGISTRY_WORKER_NAME"),
                  qEnvironmentVariableIntValue("VANTORIC_REGISTRY_WORKER_COUNT"));
    } catch (const std::exception& e) {
        // The parent forwards this process's error channel, so the message shows up in the test
        // output.
        fprintf(stderr, "registry worker: %s\n", e.what());
        status = 2;
    }
    fflush(stderr);
    // _exit keeps the worker from ever reaching main and the test suite. It does not flush stdio
    // buffers, so stderr is flushed just before it.
    _exit(status);
}
// Only the initializer matters; the value itself is never read.
[[maybe_unused]] const int g_worker = RunAsWorkerWhenAsked();

// The caller owns the returned process, and the tests hold it in a unique_ptr. An empty goFile
// makes the worker write immediately. This function does not wait for the process to start or
// finish.
QProcess* StartWriter(const QString& storePath, const QString& name, int count, const QString& goFile)
{
    auto* process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTORIC_REGISTRY_WORKER_STORE"), storePath);
    env.insert(QStringLiteral("VANTORIC_REGISTRY_WORKER_NAME"), name);
    env.insert(QStringLiteral("VANTORIC_REGISTRY_WORKER_COUNT"), QString::number(count));
    env.insert(QStringLiteral("VANTORIC_REGISTRY_WORKER_GO"), goFile);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // No arguments are passed; only the environment switches the child into the worker branch.
    process->start(QCoreApplication::applicationFilePath(), {});
    return process;
}

// Each test gets a fresh temporary folder, and path_ names registry.json inside it. SetUp does not
// create the file.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("registry.json"));
    }

    // Every writer's values are in kRaceKey, with nothing else in it or beside the store.
    void ExpectAllRaceValues(const QStringList& writers, int count)
    {
        // Reads through a new store object, so the values come from the file itself. For writers
        // p1, p2 and main with count 30, each writer must have all 30 values and the key must hold
        // exactly 90 names.
        const RegistryTree tree = RegistryStore(path_).Read();
        for (const QString& w : writers) {
            int missing = 0;
            for (int i = 0; i < count; ++i) {
                const RegValue* v = tree.Find(QString::fromLatin1(kRaceKey), QStringLiteral("%1-%2").arg(w).arg(i));
                if (!v || *v != RegValue::DWord(uint32_t(i)))
                    ++missing;
            }
            EXPECT_EQ(missing, 0) << "writer " << w.toStdString();
        }
        EXPECT_EQ(tree.ValueNames(QString::fromLatin1(kRaceKey)).size(), writers.size() * count);
        // No temporary file is left behind.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("registry.json"), QStringLiteral("registry.json.lock")}));
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCaseAndKeepFirstSpelling)
{
    RegistryStore store(path_);
    RegistryKey(store, QStringLiteral("Software\\KORB\\SlideShow")).WriteDWord(QStringLiteral("Type"), 3);

    // Leading, doubled and trailing backslashes and any letter case all resolve to the same key.
    // Value names ignore case as well.
    for (const QString& spelling : {QStringLiteral("software\\korb\\slideshow"), QStringLiteral("\\SOFTWARE\\\\Korb\\SlideShow\\"),
                                    QStringLiteral("Software\\KORB\\SlideShow\\\\")}) {
        RegistryKey key(store, spelling);
        EXPECT_TRUE(key.Exists()) << spelling.toStdString();
        EXPECT_EQ(key.ReadDWord(QStringLiteral("tYPE")), 3u) << spelling.toStdString();
    }

    // A write under another spelling replaces the value and keeps the first names.
    RegistryKey(store, QStringLiteral("SOFTWARE\\korb\\SLIDESHOW")).WriteDWord(QStringLiteral("TYPE"), 4);
    // The lowercase parent spelling still files the new subkey under the existing
    // "Software\KORB\SlideShow". The new part keeps its own spelling, "Sub".
    RegistryKey(store, QStringLiteral("software\\korb\\slideshow\\Sub")).WriteDWord(QStringLiteral("x"), 1);
    const RegistryTree tree = store.Read();
    EXPECT_EQ(tree.ValueNames(QStringLiteral("Software\\KORB\\SlideShow")), QStringList{QStringLiteral("Type")});
    EXPECT_EQ(tree.SubKeyNames(QStringLiteral("software")), QStringList{QStringLiteral("KORB")});
    EXPECT_EQ(tree.SubKeyNames(QStringLiteral("software\\korb\\slideshow")), QStringList{QStringLiteral("Sub")});

    // The file names keys by their full path, as first written, with typed values.
    const QJsonObject root = QJsonDocument::fromJson(test::ReadFile(path_)).object();
    // The file is a flat object keyed by full key path, and each value is an object naming its
    // kind. Here the name keeps the first spelling "Type", while the number 4 comes from the later
    // write.
    EXPECT_EQ(root.value(QStringLiteral("Software\\KORB\\SlideShow")).toObject().value(QStringLiteral("Type")).toObject(),
              QJsonObject({{QStringLiteral("dword"), 4}}));
    EXPECT_TRUE(root.contains(QStringLiteral("Software\\KORB\\SlideShow\\Sub")));
}

TEST_F(RegistryTest, DWordAndStringValuesKeepTheirKind)
{
    RegistryStore store(path_);
    RegistryKey key(store, QStringLiteral("Software\\Kinds"));
    // The top of the unsigned 32-bit range must survive the round trip through JSON.
    key.WriteDWord(QStringLiteral("Max"), 0xFFFFFFFFu);
    // A numeric-looking string must stay a string and not come back as a DWORD.
    key.WriteString(QStringLiteral("Number"), QStringLiteral("42"));
    key.WriteString(QStringLiteral("Empty"), QString());
    // Backslashes, a non-ASCII letter and quotes exercise JSON escaping.
    key.WriteString(QStringLiteral("Text"), QStringLiteral("C:\\Bilder\\\u00e4\"x\""));

    // Read through a second store object, so the values come back from the file.
    RegistryStore again(path_);
    RegistryKey reread(again, QStringLiteral("Software\\Kinds"));
    EXPECT_EQ(reread.ReadValue(QStringLiteral("Max")), RegValue::DWord(0xFFFFFFFFu));
    EXPECT_EQ(reread.ReadValue(QStringLiteral("Number")), RegValue::String(QStringLiteral("42")));
    EXPECT_EQ(reread.ReadValue(QStringLiteral("Empty")), RegValue::String(QString()));
    EXPECT_EQ(reread.ReadString(QStringLiteral("Text")), QStringLiteral("C:\\Bilder\\\u00e4\"x\""));
    // Typed reads return nullopt when the stored kind differs; they never convert.
    EXPECT_EQ(reread.ReadDWord(QStringLiteral("Number")), std::nullopt);
    EXPECT_EQ(reread.ReadString(QStringLiteral("Max")), std::nullopt);
    EXPECT_EQ(reread.ReadValue(QStringLiteral("Missing")), std::nullopt);

    // Writing the other kind replaces the kind; deleting removes the value.
    reread.WriteString(QStringLiteral("Max"), QStringLiteral("7"));
    // The first store object sees a write made through the second, so reads are not served from a
    // per-object copy.
    EXPECT_EQ(key.ReadValue(QStringLiteral("max")), RegValue::String(QStringLiteral("7")));
    // DeleteValue reports true only when a value was removed, so repeating it with another
    // spelling gives false.
    EXPECT_TRUE(key.DeleteValue(QStringLiteral("NUMBER")));
    EXPECT_FALSE(key.DeleteValue(QStringLiteral("Number")));
    // Names come back in alphabetical order, not in the order Max, Number, Empty, Text in which
    // they were written.
    EXPECT_EQ(key.ValueNames(), QStringList({QStringLiteral("Empty"), QStringLiteral("Max"), QStringLiteral("Text")}));
}

TEST_F(RegistryTest, EraseKeyRemovesItsSubkeysOnly)
{
    RegistryStore store(path_);
    // Update hands the callback the tree to change. Several values are set here in a single call.
    store.Update([](RegistryTree& t) {
        t.Set(QStringLiteral("A\\B"), QStringLiteral("v"), RegValue::DWord(1));
        t.Set(QStringLiteral("A\\B\\C\\D"), QStringLiteral("v"), RegValue::DWord(2));
        t.Set(QStringLiteral("A\\BX"), QStringLiteral("v"), RegValue::DWord(3));  // shares the prefix "A\B"
        t.Set(QStringLiteral("A"), QStringLiteral("v"), RegValue::DWord(4));
    });
    // Erasing through a lowercase spelling still finds the key.
    RegistryKey(store, QStringLiteral("a\\b")).Erase();

    const RegistryTree tree = store.Read();
    EXPECT_FALSE(tree.HasKey(QStringLiteral("A\\B")));
    EXPECT_FALSE(tree.HasKey(QStringLiteral("A\\B\\C")));
    EXPECT_EQ(tree.Find(QStringLiteral("A\\B\\C\\D"), QStringLiteral("v")), nullptr);
    ASSERT_NE(tree.Find(QStringLiteral("A\\BX"), QStringLiteral("v")), nullptr);
    ASSERT_NE(tree.Find(QStringLiteral("A"), QStringLiteral("v")), nullptr);
    // Erasing matches whole path parts. "A\BX" survives despite sharing the text "A\B". The
    // intermediate key "A\B\C", created by setting "A\B\C\D", goes with its parent.
    EXPECT_EQ(tree.SubKeyNames(QStringLiteral("A")), QStringList{QStringLiteral("BX")});
    // Setting a value deep down creates the keys above it.
    EXPECT_TRUE(store.Read().HasKey(QStringLiteral("A")));
}

TEST_F(RegistryTest, NextReadSeesWhatOthersWrote)
{
    RegistryStore store(path_);
    RegistryKey key(store, QString::fromLatin1(kRaceKey));
    EXPECT_EQ(key.ReadDWord(QStringLiteral("other-0")), std::nullopt);

    // An empty go path makes the worker write "other-0" = 0 at once.
    std::unique_ptr<QProcess> writer(StartWriter(path_, QStringLiteral("other"), 1, QString()));
    ASSERT_TRUE(writer->waitForFinished(30000));
    ASSERT_EQ(writer->exitCode(), 0);
    // The same key object now sees the other process's value without being recreated.
    EXPECT_EQ(key.ReadDWord(QStringLiteral("other-0")), 0u);

    // A file written by hand is read as it is; a DWORD may be spelled signed.
    test::WriteFile(path_, R"({"Software\\KORB": {"Color": {"dword": -1}, "Dir": {"string": "/home"}}})");
    RegistryKey korb(store, QStringLiteral("software\\korb"));
    // The signed spelling -1 reads as the unsigned value 0xFFFFFFFF.
    EXPECT_EQ(korb.ReadDWord(QStringLiteral("color")), 0xFFFFFFFFu);
    EXPECT_EQ(korb.ReadString(QStringLiteral("dir")), QStringLiteral("/home"));
    // The hand-written file replaced everything, so the race key written earlier is gone.
    EXPECT_FALSE(key.Exists());
}

TEST_F(RegistryTest, DamagedFileReadsEmptyAndIsKeptAsideOnTheNextWrite)
{
    // Covers a truncated document, a non-object root, and a key that is not an object. It also
    // covers a DWORD given as text, as a fraction or as 2^32, an unknown kind, a string kind
    // holding a number, and binary bytes.
    const QByteArray damaged[] = {
        "{\"Software\\\\KORB\": {\"Type\": {\"dword\": 3}",  // cut short
        "[1, 2]",
        "{\"Software\\\\KORB\": 5}",
        "{\"Software\\\\KORB\": {\"Type\": {\"dword\": \"3\"}}}",
        "{\"Software\\\\KORB\": {\"Type\": {\"dword\": 1.5}}}",
        "{\"Software\\\\KORB\": {\"Type\": {\"dword\": 4294967296}}}",
        "{\"Software\\\\KORB\": {\"Type\": {\"qword\": 3}}}",
        "{\"Software\\\\KORB\": {\"Type\": {\"string\": 3}}}",
        QByteArray("\0\xff\xfe garbage", 11),
    };
    for (const QByteArray& data : damaged) {
        SCOPED_TRACE(data.toStdString());
        // Clears the previous case's copy, so the check below sees only this case's bytes.
        QFile::remove(path_ + QStringLiteral(".bad"));
        test::WriteFile(path_, data);
        RegistryStore store(path_);
        // A damaged file reads as an empty tree, not a partial one. This holds even for the
        // truncated case whose beginning is valid.
        EXPECT_FALSE(store.Read().HasKey(QStringLiteral("Software\\KORB")));

        RegistryKey(store, QStringLiteral("Software\\Other")).WriteDWord(QStringLiteral("x"), 9);
        // After the first write, the damaged bytes sit unchanged in registry.json.bad. The new
        // file holds only Software\Other.
        EXPECT_EQ(test::ReadFile(path_ + QStringLiteral(".bad")), data);
        const RegistryTree tree = RegistryTree::Parse(test::ReadFile(path_));
        EXPECT_EQ(tree.SubKeyNames(QString()), QStringList{QStringLiteral("Software")});
        EXPECT_EQ(tree.SubKeyNames(QStringLiteral("Software")), QStringList{QStringLiteral("Other")});
    }
}

TEST_F(RegistryTest, UnreadableFileIsNotReplaced)
{
    // A directory in place of the file opens but cannot be read, even for root.
    ASSERT_TRUE(QDir().mkpath(path_));
    RegistryStore store(path_);
    // Reading an unreadable file yields an empty tree rather than throwing.
    EXPECT_EQ(store.Read().SubKeyNames(QString()), QStringList());
    // Writing throws EFileError instead of putting a new file in the directory's place.
    EXPECT_THROW(RegistryKey(store, QStringLiteral("Software")).WriteDWord(QStringLiteral("x"), 1), EFileError);
    EXPECT_TRUE(QFileInfo(path_).isDir());
}

TEST_F(RegistryTest, LinkedFileIsWrittenThroughTheLink)
{
    const QString real = dir_.filePath(QStringLiteral("dotfiles/registry.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(real).path()));
    test::WriteFile(real, R"({"K": {"old": {"dword": 1}}})");
    // path_ becomes a symbolic link to a file in another folder, which already holds one value.
    ASSERT_TRUE(QFile::link(real, path_));

    RegistryStore store(path_);
    RegistryKey(store, QStringLiteral("K")).WriteDWord(QStringLiteral("new"), 2);
    // The link is still a link after the write; it was not turned into a regular file.
    EXPECT_TRUE(QFileInfo(path_).isSymLink());
    const RegistryTree tree = RegistryTree::Parse(test::ReadFile(real));
    // The new value lands in the link's target, next to the old one.
    EXPECT_EQ(tree.ValueNames(QStringLiteral("K")), QStringList({QStringLiteral("new"), QStringLiteral("old")}));
}

TEST_F(RegistryTest, UserStoreFollowsXdgConfigHomeAtEachCall)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QString a = dir_.filePath(QStringLiteral("a")), b = dir_.filePath(QStringLiteral("b"));

    qputenv("XDG_CONFIG_HOME", a.toUtf8());
    RegistryStore& first = RegistryStore::User();
    // The user store path is XDG_CONFIG_HOME followed by "/vantoric/registry.json", read at each
    // call.
    EXPECT_EQ(first.FilePath(), a + QStringLiteral("/vantoric/registry.json"));
    // The first write creates the missing "a/vantoric" folders.
    RegistryKey(first, QStringLiteral("K")).WriteDWord(QStringLiteral("v"), 1);  // creates the directories
    EXPECT_TRUE(QFile::exists(first.FilePath()));

    qputenv("XDG_CONFIG_HOME", b.toUtf8());
    EXPECT_EQ(RegistryStore::User().FilePath(), b + QStringLiteral("/vantoric/registry.json"));
    // A store under another folder does not see the value written under "a".
    EXPECT_FALSE(RegistryKey(RegistryStore::User(), QStringLiteral("K")).Exists());

    qputenv("XDG_CONFIG_HOME", QByteArray());
    // An empty XDG_CONFIG_HOME falls back to ~/.config.
    EXPECT_EQ(RegistryStore::User().FilePath(), QDir::homePath() + QStringLiteral("/.config/vantoric/registry.json"));

    qputenv("XDG_CONFIG_HOME", a.toUtf8());
    // Returning to a path used before gives back the same store object.
    EXPECT_EQ(&RegistryStore::User(), &first);
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(RegistryTest, ConcurrentWriterProcessesKeepEveryValue)
{
    constexpr int kCount = 30;
    const QString go = dir_.filePath(QStringLiteral("go"));
    std::unique_ptr<QProcess> p1(StartWriter(path_, QStringLiteral("p1"), kCount, go));
    std::unique_ptr<QProcess> p2(StartWriter(path_, QStringLiteral("p2"), kCount, go));
    // Both workers must be running before the go file appears, so that all three writers start
    // together.
    ASSERT_TRUE(p1->waitForStarted(10000));
    ASSERT_TRUE(p2->waitForStarted(10000));
    test::WriteFile(go, "go");

    // This process writes at the same time.
    RegistryStore store(path_);
    // The main process writes its own 30 values while the two workers write theirs.
    WriteMany(store, QStringLiteral("main"), kCount);
    ASSERT_TRUE(p1->waitForFinished(30000));
    ASSERT_TRUE(p2->waitForFinished(30000));
    EXPECT_EQ(p1->exitCode(), 0);
    EXPECT_EQ(p2->exitCode(), 0);

    // Removing the go file leaves only the store and its lock file in the folder, as
    // ExpectAllRaceValues requires.
    QFile::remove(go);
    ExpectAllRaceValues({QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("main")}, kCount);
}

TEST_F(RegistryTest, ConcurrentWriterThreadsWithTheirOwnStoresKeepEveryValue)
{
    // Locks that belong to the process rather than to the open file would let these race.
    constexpr int kThreads = 4, kCount = 15;
    QStringList names;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        names.append(QStringLiteral("t%1").arg(t));
        // The name is captured by value because appending to names can move its strings. Each
        // thread opens its own RegistryStore on the same file.
        threads.emplace_back([this, name = names.last(), &failures] {
            try {
                RegistryStore store(path_);
                WriteMany(store, name, kCount);
            } catch (const std::exception&) {
                // Exceptions are counted here. An exception escaping a std::thread would call
                // std::terminate.
                ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // With 4 threads of 15 values each, the key must end up with exactly 60 values.
    ExpectAllRaceValues(names, kCount);
}

}  // namespace
