// The batch dialog in both modes: the controls UpdateControls enables, adding with the duplicate
// question, removing, sorting and the renumbering that follows it, the simulation, real conversion runs
// with the overwrite question, the stop and close buttons during a run, the progress text, the settings
// handed to the engines, the album run, the preview, the option, directory and colour buttons and the
// long-name hints.

#include "app/BatchConvForm.h"
#include "app/Controls.h"
#include "app/Messages.h"
#include "app/OptionForm.h"
#include "app/PageColorForm.h"
#include "codecs/Formats.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// One question that went through the question sink: its text and the buttons it offered. Tests
// compare the recorded list to see which questions came and in what order.
struct Asked {
    QString text;
    QMessageBox::StandardButtons buttons;
};

// One message box that went through the message sink instead of appearing on screen. Tests check
// its icon, title and text.
struct Shown {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

using B = QMessageBox;

// Each test runs with message boxes and questions routed into shown_ and asked_. Questions get
// their answers from answers_, front first, so a test queues one answer per question it expects
// before the click that asks.
class BatchConvFormTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the formats are registered before any test
    // builds a form or loads a picture.
    static void SetUpTestSuite() { RegisterFormats(); }
    void SetUp() override
    {
        // If the temporary directory could not be made, every Path below would be meaningless, so
        // the test stops here.
        ASSERT_TRUE(dir_.isValid());
        SetMessageSink([this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
            shown_.push_back({icon, title, text});
        });
        // Answers are consumed in queue order. A case that queues {Yes, No} answers its first
        // question Yes and its second No.
        SetQuestionSink([this](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                               QMessageBox::StandardButtons buttons) {
            asked_.push_back({text, buttons});
            if (answers_.empty()) {
                // This records a failure but lets the dialog code carry on with NoButton, instead
                // of aborting inside a Qt slot. The run's later expectations then report what
                // happened.
                ADD_FAILURE() << "unexpected question: " << text.toStdString();
                return QMessageBox::NoButton;
            }
            const QMessageBox::StandardButton answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    // The hooks capture this fixture or a test's locals by reference. Resetting each one to an
    // empty function keeps a later test from calling into objects that no longer exist.
    void TearDown() override
    {
        SetMessageSink({});
        SetQuestionSink({});
        TColorSwatch::SetChooser({});
        TBatchConvForm::SetDirectoryChooser({});
    }

    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    // A 24-bit bitmap of one colour.
    QString Picture(const QString& name, int width = 6, int height = 4, QRgb colour = qRgb(0x40, 0x80, 0xC0))
    {
        // Creating the parent directory first lets names with a subdirectory, such as
        // "src/p00.bmp" or "cancel/p.bmp", be written directly.
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        // The generator ignores its coordinates, so every pixel of the width by height bitmap has
        // the given colour.
        WriteFile(Path(name), WriteBitmapFile(TrueColor(width, height, [=](int, int) { return colour; })));
        return Path(name);
    }
    // Plain file names, sorted by name, from dir or from the test directory when dir is empty.
    // Tests compare these lists to show that a run created or left files.
    QStringList Files(const QString& dir = QString()) const
    {
        return QDir(dir.isEmpty() ? dir_.path() : dir).entryList(QDir::Files, QDir::Name);
    }

    // A shown dialog on the test directory.
    std::unique_ptr<TBatchConvForm> Form(int mode = TBatchConvForm::bmBatch)
    {
        // With no parent, the returned unique_ptr owns the dialog. Showing it makes isVisible,
        // focus, mouse and grab behave as on screen.
        auto form = std::make_unique<TBatchConvForm>(nullptr, mode);
        form->SetDirectory(dir_.path());
        form->show();
        return form;
    }

    // ASSERT cannot be used in a function that returns a value, so a missing child is reported
    // with its name through EXPECT. The caller still gets the null pointer.
    template <class T>
    static T* Child(const QWidget& form, const char* name)
    {
        T* child = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QStringList Items(const QListWidget* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    // Selects exactly the named entries of a list box.
    static void Select(QListWidget* list, const QStringList& names)
    {
        // Clearing first makes the selection exactly the names given. An empty list leaves nothing
        // selected, which the duplicate test uses before Add All.
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (names.contains(list->item(i)->text()))
                list->setCurrentRow(i, QItemSelectionModel::Select);
    }
    static void Click(const QWidget& form, const char* button) { Child<QPushButton>(form, button)->click(); }

    // Runs answer on the next modal dialog of type T once it is up; answer must close it.
    template <class T>
    void OnModal(std::function<void(T&)> answer)
    {
        // Click blocks inside the modal dialog's event loop, so the check has to come from a timer
        // running in that loop. It polls every 5 ms, and the timer stops and deletes itself before
        // answer runs, so answer runs once.
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(*dialog);
            }
        });
        timer->start();
    }

    // Holds every file a test writes, and Path and Form are rooted here. It is removed with the
    // fixture.
    QTemporaryDir dir_;
    // Messages in the order shown. Tests clear it before a run whose single final message they
    // check.
    std::vector<Shown> shown_;
    std::vector<Asked> asked_;
    // Queued answers for the question sink. Leftovers stay for the next question.
    std::deque<QMessageBox::StandardButton> answers_;
};

// Each case sets action, target type and output choice in turn, then reads which controls are
// enabled and the start button's caption.
TEST_F(BatchConvFormTest, ControlsFollowTheActionTypeAndOutputChoice)
{
    auto form = Form();
    EXPECT_EQ(form->windowTitle(), "Batch Convert/Rename");
    const struct {
        int action;
        int type;
        int output;
        bool target, option, rename, dir;
        const char* start;
    } cases[] = {
        {0, 0, 0, true, true, false, false, "&Start Convert"},
        {0, 5, 1, true, true, false, true, "&Start Convert"},
        // Types past the sixth have no options.
        {0, 6, 0, true, false, false, false, "&Start Convert"},
        {1, 0, 1, false, false, true, true, "&Start Rename"},
        {2, 12, 0, true, false, true, false, "&Start Convert && Rename"},
        {2, 1, 0, true, true, true, false, "&Start Convert && Rename"},
    };
    for (const auto& c : cases) {
        // The trace reads like "&Start Convert5", naming the caption and type of a failing case.
        SCOPED_TRACE(c.start + std::to_string(c.type));
        Child<QComboBox>(*form, "cmbAction")->setCurrentIndex(c.action);
        Child<QComboBox>(*form, "cmbType")->setCurrentIndex(c.type);
        Child<QComboBox>(*form, "cmbOutputDir")->setCurrentIndex(c.output);
        EXPECT_EQ(Child<QComboBox>(*form, "cmbType")->isEnabled(), c.target);
        EXPECT_EQ(Child<QPushButton>(*form, "btnOption")->isEnabled(), c.option);
        // These four rename controls are enabled exactly when the action includes renaming
        // (actions 1 and 2 here).
        for (const char* name : {"txtPrefix", "cmbCase", "txtIncNum", "txtTailing"})
            EXPECT_EQ(Child<QWidget>(*form, name)->isEnabled(), c.rename) << name;
        // The directory box and its browse button follow the output choice: only index 1 enables
        // them.
        EXPECT_EQ(Child<QLineEdit>(*form, "txtDir")->isEnabled(), c.dir);
        EXPECT_EQ(Child<QPushButton>(*form, "btnMore")->isEnabled(), c.dir);
        EXPECT_EQ(Child<QPushButton>(*form, "btnStart")->text(), c.start);
        // "&Start " is 7 characters, so the action word is the rest. "&Start Convert && Rename"
        // gives "Convert && Rename", with the doubled ampersand kept.
        EXPECT_EQ(form->ActionWord(), QString(c.start).mid(7));
    }
}

TEST_F(BatchConvFormTest, ListButtonsFollowTheListsAndTheirSelection)
{
    Picture("a.bmp");
    Picture("b.bmp");
    auto form = Form();
    auto* files = Child<QListWidget>(*form, "FileListBox");
    auto* list = Child<QListWidget>(*form, "ConvListBox");
    // The enabled states of Add, Add All, Delete, Delete All and Start, in that order.
    const auto states = [&] {
        std::vector<bool> s;
        for (const char* name : {"btnAdd", "btnAddAll", "btnDel", "btnDelAll", "btnStart"})
            s.push_back(Child<QPushButton>(*form, name)->isEnabled());
        return s;
    };
    EXPECT_EQ(Items(files), (QStringList{"a.bmp", "b.bmp"}));
    // With no file selected and an empty conversion list, only Add All can act.
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, false, false}));
    Select(files, {"b.bmp"});
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false, false, false}));
    Click(*form, "btnAdd");
    EXPECT_EQ(form->List().Paths(), QStringList{Path("b.bmp")});
    EXPECT_EQ(Child<QLabel>(*form, "lbSelFileNum")->text(), "1");
    // After adding b, Delete All and Start turn on. Add stays on because b.bmp is still selected
    // in the file list.
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false, true, true}));
    Select(list, {"b.bmp"});
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true, true}));

    // An empty directory: nothing to add.
    QDir(dir_.path()).mkdir("empty");
    // The conversion list still holds b, and b is still selected there, so Delete, Delete All and
    // Start stay on while both add buttons go off.
    form->SetDirectory(Path("empty"));
    EXPECT_EQ(files->count(), 0);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true, true}));
}


TEST_F(BatchConvFormTest, AddingAsksAboutDuplicates)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        Picture(QLatin1String(name));
    const struct {
        // The first addition puts these files in the list, by Add for a selection or by Add All
        // when empty. A second Add All then meets duplicates.
        QStringList first;  // added before; empty: every file
        std::deque<QMessageBox::StandardButton> answers;
        int asked;
        const char* about;  // the first question's file
        QStringList list;
    } cases[] = {
        // Yes skips one duplicate and asks about the next; Yes to All skips the rest without asking.
        {{}, {B::Yes, B::YesToAll}, 2, "a.bmp", {"a.bmp", "b.bmp", "c.bmp"}},
        {{}, {B::Yes, B::Yes, B::Yes}, 3, "a.bmp", {"a.bmp", "b.bmp", "c.bmp"}},
        // Abort ends the addition and keeps what it added before: a, not c.
        {{"b.bmp"}, {B::Abort}, 1, "b.bmp", {"b.bmp", "a.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        asked_.clear();
        auto form = Form();
        // With first empty, Select clears the selection and the first click is Add All.
        Select(Child<QListWidget>(*form, "FileListBox"), c.first);
        Click(*form, c.first.isEmpty() ? "btnAddAll" : "btnAdd");
        // Filling a list without duplicates asks nothing.
        EXPECT_TRUE(asked_.empty());
        answers_ = c.answers;
        Click(*form, "btnAddAll");
        // Case one: a is asked (Yes), b is asked (Yes to All) and c is skipped silently, so two
        // questions. Case three: a is added, b is asked and Abort stops before c.
        ASSERT_EQ(int(asked_.size()), c.asked);
        EXPECT_EQ(asked_[0].text, QStringLiteral("File '%1' has already been in the list, skip it?").arg(c.about));
        EXPECT_EQ(asked_[0].buttons, B::Yes | B::Abort | B::YesToAll);
        EXPECT_EQ(Items(Child<QListWidget>(*form, "ConvListBox")), c.list);
        // The form's own list and the list box must agree in names and order.
        EXPECT_EQ(form->List().Names(), c.list);
        // The counter label always shows the list's length.
        EXPECT_EQ(Child<QLabel>(*form, "lbSelFileNum")->text(), QString::number(c.list.size()));
    }
}

TEST_F(BatchConvFormTest, RemovingByButtonDoubleClickAndDeleteKey)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"})
        Picture(QLatin1String(name));
    auto form = Form();
    Click(*form, "btnAddAll");
    auto* list = Child<QListWidget>(*form, "ConvListBox");
    Select(list, {"b.bmp", "d.bmp"});
    Click(*form, "btnDel");
    EXPECT_EQ(Items(list), (QStringList{"a.bmp", "c.bmp", "e.bmp"}));
    EXPECT_EQ(form->List().Paths(), (QStringList{Path("a.bmp"), Path("c.bmp"), Path("e.bmp")}));

    Select(list, {"e.bmp"});
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Items(list), (QStringList{"a.bmp", "c.bmp"}));

    // A double click is a click, then the double-click event.
    const QPoint first = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    // A double click on a row removes it, leaving c.bmp as the only entry.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(Items(list), QStringList{"c.bmp"});
    EXPECT_EQ(form->List().Paths(), QStringList{Path("c.bmp")});

    // A removed file can be added again without a question.
    Click(*form, "btnDelAll");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(Child<QLabel>(*form, "lbSelFileNum")->text(), "0");
    Click(*form, "btnAddAll");
    // No answers are queued here, so any duplicate question would fail through the question sink.
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(list->count(), 5);
}

// Sorting reorders the list; the simulation then numbers the files in the sorted order, fills the
// simulation list and touches nothing.
TEST_F(BatchConvFormTest, SortThenSimulateTheRenumbering)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        Picture(QLatin1String(name));
    auto form = Form();
    Select(Child<QListWidget>(*form, "FileListBox"), {"b.bmp"});
    Click(*form, "btnAdd");
    // Add All adds a, asks about b and gets Yes to All, then adds c. The list order is b, a, c.
    answers_ = {B::YesToAll};
    Click(*form, "btnAddAll");
    auto* list = Child<QListWidget>(*form, "ConvListBox");
    EXPECT_EQ(Items(list), (QStringList{"b.bmp", "a.bmp", "c.bmp"}));
    // Ticking the sort box reorders the list by name at once.
    Child<QCheckBox>(*form, "chkSort")->click();
    EXPECT_EQ(Items(list), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));

    // Rename only, on the renumber page: prefix numbers start at 10 and step by -1.
    Child<QComboBox>(*form, "cmbAction")->setCurrentIndex(1);
    Child<QTabWidget>(*form, "pgcRename")->setCurrentIndex(1);
    Child<QLineEdit>(*form, "txtPrefixNum")->setText("10");
    Child<QLineEdit>(*form, "txtIncNum")->setText("-1");
    Child<QCheckBox>(*form, "chkSimulate")->setChecked(true);
    asked_.clear();
    const QStringList before = Files();
    Click(*form, "btnStart");
    // Worked through the sorted order: a gets 10, b gets 10 + (-1) = 9, c gets 9 + (-1) = 8, each
    // put before the name.
    EXPECT_EQ(Items(Child<QListWidget>(*form, "SimListBox")), (QStringList{"10a.bmp", "9b.bmp", "8c.bmp"}));
    // A simulation renames nothing on disk and asks no questions.
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(asked_.empty());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Rename finished successfully");

    // Only the page showing applies: on the rename page the same run changes the case instead.
    Child<QTabWidget>(*form, "pgcRename")->setCurrentIndex(0);
    // Case index 1 upper-cases the whole name, extension included, and only the rename page's
    // rules apply here.
    Child<QComboBox>(*form, "cmbCase")->setCurrentIndex(1);
    Click(*form, "btnStart");
    EXPECT_EQ(Items(Child<QListWidget>(*form, "SimListBox")), (QStringList{"A.BMP", "B.BMP", "C.BMP"}));
    EXPECT_EQ(Files(), before);
}

// A real conversion to PNG over p, q, r where q.PNG and r.PNG are there already.
TEST_F(BatchConvFormTest, ConvertRunsWithTheOverwriteQuestion)
{
    // Every overwrite question offers these five buttons.
    const QMessageBox::StandardButtons overwriteButtons = B::Yes | B::No | B::Cancel | B::NoToAll | B::YesToAll;
    const struct {
        const char* name;
        int action;
        bool overwrite;
        bool broken;  // a file that does not load comes first
        std::deque<QMessageBox::StandardButton> answers;
        QStringList questions;
        // The PNG files whose contents no longer read "old": new files plus overwritten ones.
        QStringList written;  // of p, q, r as they come out
        const char* message;
    } cases[] = {
        // Cancel ends the run before q; the final message still comes.
        {"cancel", 0, false, false, {B::Cancel}, {"q.PNG"}, {"p.PNG"}, "Convert finished successfully"},
        {"yes-no", 0, false, false, {B::Yes, B::No}, {"q.PNG", "r.PNG"}, {"p.PNG", "q.PNG"},
         "Convert finished successfully"},
        {"no-to-all", 0, false, false, {B::NoToAll}, {"q.PNG"}, {"p.PNG"}, "Convert finished successfully"},
        {"overwrite", 0, true, true, {}, {}, {"p.PNG", "q.PNG", "r.PNG"},
         "There are errors in Convert process:\nError in converting file '%1': "
         "Cannot load image. Invalid or unexpected BMP image format."},
        {"rename", 2, true, false, {}, {}, {"n_p.PNG", "n_q.PNG", "n_r.PNG"}, "Convert & Rename finished successfully"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works in its own subdirectory named after the case, so cases do not see each
        // other's output.
        const QString dir = Path(QLatin1String(c.name));
        QStringList sources;
        if (c.broken) {
            QDir().mkpath(dir);
            WriteFile(dir + "/0.bmp", "not a bitmap");
            sources << "0.bmp";
        }
        for (const char* name : {"p", "q", "r"}) {
            Picture(QLatin1String(c.name) + u'/' + QLatin1String(name) + ".bmp");
            sources << QLatin1String(name) + QStringLiteral(".bmp");
        }
        // Both plain and n_ targets for q and r exist with content "old", so either action meets
        // existing files.
        for (const char* name : {"q", "r"})
            for (const char* prefix : {"", "n_"})
                WriteFile(dir + u'/' + QLatin1String(prefix) + QLatin1String(name) + ".PNG", "old");
        shown_.clear();
        asked_.clear();
        answers_ = c.answers;

        auto form = Form();
        form->SetDirectory(dir);
        Select(Child<QListWidget>(*form, "FileListBox"), sources);
        Click(*form, "btnAdd");
        Child<QComboBox>(*form, "cmbAction")->setCurrentIndex(c.action);
        // Target type index 2, the one this test expects to write .PNG files.
        Child<QComboBox>(*form, "cmbType")->setCurrentIndex(2);
        // The prefix applies only when the action renames. For action 0 the outputs keep their
        // plain names.
        Child<QLineEdit>(*form, "txtPrefix")->setText("n_");
        Child<QCheckBox>(*form, "chkOverWrite")->setChecked(c.overwrite);
        Click(*form, "btnStart");

        QStringList questions;
        for (const Asked& a : asked_) {
            EXPECT_EQ(a.buttons, overwriteButtons);
            questions << a.text;
        }
        QStringList expected;
        for (const QString& name : c.questions)
            expected << QStringLiteral("File '%1' is existing, overwrite it?").arg(name);
        EXPECT_EQ(questions, expected);
        QStringList written;
        for (const QString& name : QDir(dir).entryList({"*.PNG"}, QDir::Files, QDir::Name))
            if (ReadFile(dir + u'/' + name) != "old")
                written << name;
        EXPECT_EQ(written, c.written);
        // Each written file must load as a picture 6 pixels wide, the width Picture writes by
        // default.
        for (const QString& name : c.written) {
            TPictureEx picture;
            picture.LoadFromFile(dir + u'/' + name);
            EXPECT_EQ(picture.Graphic()->Width(), 6) << name.toStdString();
        }
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].icon, QMessageBox::Information);
        EXPECT_EQ(shown_[0].title, "System Information");
        // For the broken case the message names the full path of 0.bmp.
        EXPECT_EQ(shown_[0].text, c.broken ? QString::fromLatin1(c.message).arg(dir + "/0.bmp") : c.message);
        // The run over, the button starts again, the bar is back at 0 and the file list shows the new files.
        EXPECT_FALSE(form->Running());
        EXPECT_EQ(Child<QPushButton>(*form, "btnStart")->text(), "&Start " + form->ActionWord());
        EXPECT_EQ(Child<QProgressBar>(*form, "ProgressBar")->value(), 0);
        // After the run the file list is reloaded and shows the newly written file.
        EXPECT_TRUE(Items(Child<QListWidget>(*form, "FileListBox")).contains(c.written[0]));
    }
}

TEST_F(BatchConvFormTest, OutputDirectoryIsCreatedOnlyWhenTheAnswerIsYes)
{
    Picture("p.bmp");
    auto form = Form();
    Click(*form, "btnAddAll");
    Child<QComboBox>(*form, "cmbOutputDir")->setCurrentIndex(1);
    const QString out = Path("out/deeper");
    Child<QLineEdit>(*form, "txtDir")->setText(out);
    // Type index 6, marked BMP, so the output is p.BMP next to nothing else in the new directory.
    Child<QComboBox>(*form, "cmbType")->setCurrentIndex(6);  // BMP

    // Answering No to creating the directory cancels the run: nothing is made and no final message
    // comes.
    answers_ = {B::No};
    Click(*form, "btnStart");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].text, "The specified directory does not exist. Create it?");
    EXPECT_EQ(asked_[0].buttons, B::Yes | B::No);
    EXPECT_FALSE(QFileInfo::exists(Path("out")));
    EXPECT_TRUE(shown_.empty());

    answers_ = {B::Yes};
    Click(*form, "btnStart");
    // Yes creates both levels, out and out/deeper, and the converted file lands there.
    EXPECT_EQ(Files(out), QStringList{"p.BMP"});
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Convert finished successfully");
}

// The start button reads "&Stop ..." during the run; pressing it ends the run after the file in hand,
// and closing the dialog does the same before it closes.
TEST_F(BatchConvFormTest, StopAndCloseDuringARun)
{
    for (const char* button : {"btnStart", "btnClose"}) {
        SCOPED_TRACE(button);
        const QString dir = Path(QLatin1String(button));
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            Picture(QLatin1String(button) + u'/' + QLatin1String(name) + ".bmp", 300, 200);
        shown_.clear();
        auto form = Form();
        form->SetDirectory(dir);
        Click(*form, "btnAddAll");
        Child<QComboBox>(*form, "cmbType")->setCurrentIndex(11);  // TGA
        QString during;
        int maximum = 0;
        // Click on the start button does not return until the run ends. This zero-delay timer
        // fires while the run handles events, reads the state mid-run, then presses the button
        // under test.
        QTimer::singleShot(0, form.get(), [&] {
            during = Child<QPushButton>(*form, "btnStart")->text();
            maximum = Child<QProgressBar>(*form, "ProgressBar")->maximum();
            Click(*form, button);
        });
        Click(*form, "btnStart");
        EXPECT_EQ(during, "&Stop Convert");
        // The bar's maximum is the number of files in the list.
        EXPECT_EQ(maximum, 6);
        const int converted = int(QDir(dir).entryList({"*.TGA"}, QDir::Files).size());
        // At least one file is finished and not all six: the stop takes effect after the file in
        // hand.
        EXPECT_GE(converted, 1);
        EXPECT_LT(converted, 6);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].text, "Convert finished successfully");
        EXPECT_EQ(Child<QPushButton>(*form, "btnStart")->text(), "&Start Convert");
        // Stop keeps the dialog open, and Close hides it after the run ends.
        EXPECT_EQ(form->isVisible(), QLatin1String(button) == "btnStart");
        if (QLatin1String(button) == "btnClose") {
            // Closing through the close button leaves the dialog rejected.
            EXPECT_EQ(form->result(), QDialog::Rejected);
        }
    }
}

// During a run "position/maximum" is drawn in bold at the bar's centre, combined with the bar by
// exclusive-or: compared with the same bar without it, only the text's box differs, and there the
// solid strokes of the text are the bar's pixels inverted.
TEST_F(BatchConvFormTest, ProgressTextIsXoredOverTheBar)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        Picture(QLatin1String(name));
    auto form = Form();
    Click(*form, "btnAddAll");
    Child<QComboBox>(*form, "cmbOutputDir")->setCurrentIndex(1);
    Child<QLineEdit>(*form, "txtDir")->setText(Path("out"));
    // The output directory "out" does not exist yet, so the run first asks to create it.
    answers_ = {B::Yes};
    auto* bar = Child<QProgressBar>(*form, "ProgressBar");
    QImage with, without;
    QString caption;
    // During the run, this grabs the real bar and an identical bar with no text (same range, value
    // and size), so the two images differ only where the text is drawn.
    QTimer::singleShot(0, form.get(), [&] {
        with = bar->grab().toImage();
        caption = QStringLiteral("%1/%2").arg(bar->value()).arg(bar->maximum());
        QProgressBar plain;
        plain.setTextVisible(false);
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setValue(bar->value());
        plain.resize(bar->size());
        without = plain.grab().toImage();
    });
    Click(*form, "btnStart");
    ASSERT_FALSE(with.isNull());
    ASSERT_EQ(with.size(), without.size());
    QFont bold = bar->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QSize text(metrics.horizontalAdvance(caption), metrics.height());
    // The text box is centred in the bar and moved one pixel up and left. For example, a bar 200
    // wide and a caption 40 wide give a left edge of 80 - 1 = 79.
    const QRect box(QPoint((bar->width() - text.width()) / 2 - 1, (bar->height() - text.height()) / 2 - 1), text);
    int inverted = 0, changed = 0, outside = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            // Alpha is masked off so only the colour channels are compared.
            const QRgb a = with.pixel(x, y) & 0xFFFFFF, b = without.pixel(x, y) & 0xFFFFFF;
            if (a == b)
                continue;
            ++(box.contains(x, y) ? changed : outside);
            // A pixel counts as inverted when it equals the plain bar's pixel with all 24 colour
            // bits flipped.
            inverted += a == (b ^ 0xFFFFFF);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inverted, 10) << caption.toStdString();
    // The black around the strokes leaves the bar as it was.
    EXPECT_LT(changed, box.width() * box.height() / 2);
    // Once the run is over the bar is back at 0 without the text.
    QProgressBar plain;
    plain.setTextVisible(false);
    plain.setRange(bar->minimum(), bar->maximum());
    plain.setValue(0);
    plain.resize(bar->size());
    // Both images are converted to RGB32 so differing image formats do not make equal pixels
    // compare unequal.
    const QImage after = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after, plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(BatchConvFormTest, AlbumModeCaptionsAndControls)
{
    auto album = Form(TBatchConvForm::bmAlbum);
    EXPECT_EQ(album->windowTitle(), "HTML Album Generator");
    EXPECT_EQ(Child<QLabel>(*album, "lbSelFileNum")->text(), "0");
    bool listCaption = false;
    for (const QLabel* label : album->findChildren<QLabel*>())
        listCaption |= label->text() == "Image File List:" && label->buddy() == Child<QWidget>(*album, "ConvListBox");
    EXPECT_TRUE(listCaption);
    // In album mode the conversion list is stretched to at least 420 pixels tall.
    EXPECT_GE(Child<QWidget>(*album, "ConvListBox")->height(), 420);
    // The batch mode's action area, rename pages and simulation list are not shown.
    for (const char* name : {"cmbAction", "chkSimulate", "pgcRename", "SimListBox", "cmbOutputDir"}) {
        const QWidget* w = album->findChild<QWidget*>(QLatin1String(name));
        // The control may be missing or only hidden; either passes.
        EXPECT_TRUE(!w || !w->isVisible()) << name;
    }
    for (const char* name : {"chkCopySource", "txtWidth", "txtPageColumn", "txtIndexLink", "btnColor"})
        EXPECT_TRUE(Child<QWidget>(*album, name)->isVisible()) << name;
    auto* type = Child<QComboBox>(*album, "cmbType");
    // Album mode offers only two thumbnail types, the second being GIF.
    EXPECT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(1), "CompuServe (87a, 89a)(*.GIF)");
    // Both thumbnail types have options; the directory is always open.
    for (int t : {0, 1}) {
        type->setCurrentIndex(t);
        EXPECT_TRUE(Child<QPushButton>(*album, "btnOption")->isEnabled());
    }
    EXPECT_TRUE(Child<QLineEdit>(*album, "txtDir")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*album, "btnMore")->isEnabled());
    EXPECT_EQ(Child<QPushButton>(*album, "btnStart")->text(), "&Start Making Album");

    // The controls start at the album's defaults.
    const TAlbumSettings s = album->AlbumSettings();
    const TAlbumSettings d;
    // The size, filter, border and grid controls start at a default-constructed TAlbumSettings.
    EXPECT_EQ(std::tie(s.Width, s.Height, s.FixAspect, s.Filter, s.Border, s.Columns, s.Rows),
              std::tie(d.Width, d.Height, d.FixAspect, d.Filter, d.Border, d.Columns, d.Rows));
    EXPECT_EQ(s.Label, TAlbumLabel::FileName);
    EXPECT_EQ(s.Align, TAlbumAlign::Center);
    EXPECT_EQ((QStringList{s.BaseName, s.Title, s.FirstLink, s.PrevLink, s.NextLink, s.LastLink, s.IndexLink}),
              (QStringList{"Page", "", "First", "Previous", "Next", "Last", "Page:"}));
    EXPECT_EQ(s.Colors, d.Colors);
    // The output directory starts at the process's current directory.
    EXPECT_EQ(s.OutputDir, QDir::currentPath());

    auto batch = Form();
    EXPECT_FALSE(Child<QWidget>(*batch, "chkCopySource")->isVisible());
    // The album-only size box is never created in batch mode, while the copy-source box exists but
    // stays hidden.
    EXPECT_EQ(batch->findChild<QWidget*>("txtWidth"), nullptr);
}

// What the controls hand to the engines.
TEST_F(BatchConvFormTest, SettingsAreTakenFromTheControls)
{
    auto album = Form(TBatchConvForm::bmAlbum);
    const auto text = [&](const char* name, const char* value) { Child<QLineEdit>(*album, name)->setText(value); };
    Child<QComboBox>(*album, "cmbType")->setCurrentIndex(1);
    // A width of 300 is held to the maximum, 256. A height of 20 is within range and kept.
    text("txtWidth", "300");  // held to 16 ... 256
    text("txtHeight", "20");
    Child<QCheckBox>(*album, "chkAspectRatio")->setChecked(false);
    Child<QComboBox>(*album, "cmbResizeFilter")->setCurrentIndex(6);
    text("txtBorderWidth", "3");
    // Typed text in the description box gives a custom label, carried unchanged, markup included.
    Child<QComboBox>(*album, "cmbDescription")->setEditText("<i>holiday</i>");
    Child<QComboBox>(*album, "cmbAlignment")->setCurrentIndex(2);
    // Zero columns is raised to 1. Seven rows is kept.
    text("txtPageColumn", "0");
    text("txtPageRow", "7");
    text("txtPageTitle", "Title");
    // The page file base name is taken as typed, spaces kept.
    text("txtPageFile", " Home ");
    Child<QCheckBox>(*album, "chkOptimize")->setChecked(true);
    // An empty link text stays empty rather than falling back to "Next".
    text("txtNextLink", "");
    Child<QCheckBox>(*album, "chkCopySource")->setChecked(true);
    const TAlbumSettings s = album->AlbumSettings();
    EXPECT_TRUE(s.GifThumbnails);
    EXPECT_EQ(QSize(s.Width, s.Height), QSize(256, 20));
    EXPECT_FALSE(s.FixAspect);
    EXPECT_EQ(s.Filter, 6);
    EXPECT_EQ(s.Border, 3);
    EXPECT_EQ(s.Label, TAlbumLabel::Text);
    EXPECT_EQ(s.LabelText, "<i>holiday</i>");
    EXPECT_EQ(s.Align, TAlbumAlign::Right);
    EXPECT_EQ(QSize(s.Columns, s.Rows), QSize(1, 7));
    EXPECT_EQ(s.Title, "Title");
    EXPECT_EQ(s.BaseName, " Home ");
    EXPECT_TRUE(s.Optimize);
    EXPECT_EQ(s.NextLink, "");
    EXPECT_TRUE(s.CopySource);
    Child<QComboBox>(*album, "cmbDescription")->setCurrentIndex(2);
    EXPECT_EQ(album->AlbumSettings().Label, TAlbumLabel::FileNameAndSize);

    auto batch = Form();
    const auto btext = [&](const char* name, const char* value) { Child<QLineEdit>(*batch, name)->setText(value); };
    Child<QComboBox>(*batch, "cmbAction")->setCurrentIndex(2);
    Child<QComboBox>(*batch, "cmbType")->setCurrentIndex(12);
    btext("txtPrefix", "a");
    btext("txtSuffix", "b");
    btext("txtSearch", "c");
    btext("txtReplace", "d");
    Child<QCheckBox>(*batch, "chkRepCase")->setChecked(true);
    Child<QComboBox>(*batch, "cmbRepMode")->setCurrentIndex(1);
    Child<QComboBox>(*batch, "cmbExt")->setCurrentIndex(1);
    btext("txtExt", "e");
    Child<QComboBox>(*batch, "cmbCase")->setCurrentIndex(2);
    const char* numbers[] = {"txtPrefixNum", "txtSuffixNum", "txtExtNum", "txtStartNum",
                             "txtEndNum",    "txtReplaceNum", "txtIncNum", "txtLeading", "txtTailing"};
    // The nine number boxes get "1" to "9" in order, so each renumber field is checked against its
    // own box.
    for (int i = 0; i < 9; ++i)
        btext(numbers[i], QByteArray::number(i + 1).constData());
    Child<QComboBox>(*batch, "cmbRemNum")->setCurrentIndex(2);
    Child<QCheckBox>(*batch, "chkDelSource")->setChecked(true);
    btext("txtDir", "/somewhere");
    TBatchSettings b = batch->BatchSettings();
    EXPECT_EQ(b.Action, TBatchAction::ConvertAndRename);
    EXPECT_EQ(b.TargetType, 12);
    // The rename page is showing, so renumbering is off.
    EXPECT_FALSE(b.Naming.Renumber);
    const TRenameRules& r = b.Naming.Rename;
    EXPECT_EQ((QStringList{r.Prefix, r.Suffix, r.Search, r.Replace, r.Ext}), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(r.CaseSensitive && r.AllOccurrences && r.AddExt);
    EXPECT_EQ(r.ChangeCase, TRenameRules::Case::Lower);
    const TRenumberRules& n = b.Naming.Number;
    EXPECT_EQ((QStringList{n.PrefixNum, n.SuffixNum, n.ExtNum, n.StartNum, n.EndNum, n.ReplaceNum, n.IncNum,
                           n.Leading, n.Tailing}),
              (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Remove-number choice index 2 maps to the extension.
    EXPECT_EQ(n.RemoveMode, TRenumberRules::Remove::Ext);
    EXPECT_TRUE(b.DeleteSource);
    EXPECT_FALSE(b.Overwrite);
    // The directory counts only with "As following:".
    EXPECT_EQ(b.OutputDir, "");
    Child<QComboBox>(*batch, "cmbOutputDir")->setCurrentIndex(1);
    Child<QTabWidget>(*batch, "pgcRename")->setCurrentIndex(1);
    b = batch->BatchSettings();
    EXPECT_EQ(b.OutputDir, "/somewhere");
    EXPECT_TRUE(b.Naming.Renumber);
}

TEST_F(BatchConvFormTest, NumberBoxesTakeOnlyTheirKeys)
{
    auto form = Form();
    Child<QComboBox>(*form, "cmbAction")->setCurrentIndex(1);
    Child<QTabWidget>(*form, "pgcRename")->setCurrentIndex(1);
    auto* prefix = Child<QLineEdit>(*form, "txtPrefixNum");
    auto* inc = Child<QLineEdit>(*form, "txtIncNum");
    auto* leading = Child<QLineEdit>(*form, "txtLeading");
    // The increment box is cleared first, so its result shows only what the typed keys produced.
    inc->clear();
    for (QLineEdit* box : {prefix, inc, leading}) {
        box->setFocus();
        QTest::keyClicks(box, "-1a2+");
    }
    // The prefix box keeps digits only, so "-1a2+" becomes "12".
    EXPECT_EQ(prefix->text(), "12");
    // The increment box also takes signs, wherever they are typed, but drops letters.
    EXPECT_EQ(inc->text(), "-12+");
    // The leading box has no key filter.
    EXPECT_EQ(leading->text(), "-1a2+");
    QTest::keyClick(prefix, Qt::Key_Backspace);
    // Editing keys such as Backspace still work in a filtered box.
    EXPECT_EQ(prefix->text(), "1");
}

// 21 pictures at 5 x 4 give two pages: 20 cells and one.
TEST_F(BatchConvFormTest, AlbumRunWritesTheThumbnailsAndPages)
{
    for (int i = 0; i < 21; ++i)
        Picture(QStringLiteral("src/p%1.bmp").arg(i, 2, 10, QLatin1Char('0')), 40, 30);
    const QString out = Path("album");
    QDir().mkpath(out);
    auto form = Form(TBatchConvForm::bmAlbum);
    form->SetDirectory(Path("src"));
    Click(*form, "btnAddAll");
    Child<QLineEdit>(*form, "txtDir")->setText(out);
    Click(*form, "btnStart");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, "System Information");
    EXPECT_EQ(shown_[0].text, "Making Album finished successfully");
    EXPECT_TRUE(asked_.empty());
    // One JPEG thumbnail per picture, prefixed TN_.
    EXPECT_EQ(QDir(out).entryList({"TN_*.JPG"}, QDir::Files).size(), 21);
    const struct {
        const char* page;
        int cells;
    } pages[] = {{"Page_001.htm", 20}, {"Page_002.htm", 1}};
    for (const auto& p : pages) {
        const QString html = QString::fromLatin1(ReadFile(out + u'/' + QLatin1String(p.page)));
        EXPECT_EQ(html.count("<img "), p.cells) << p.page;
        EXPECT_TRUE(html.endsWith("</html>")) << p.page;
    }
    // 21 thumbnails plus the two pages make 23 files.
    EXPECT_EQ(Files(out).size(), 23);
}

TEST_F(BatchConvFormTest, PreviewFitsThePictureInto66By66)
{
    // Each picture is one solid colour, so any sampled pixel inside the shown rectangle must be
    // that colour.
    Picture("wide.bmp", 132, 33, qRgb(255, 0, 0));
    Picture("small.bmp", 33, 22, qRgb(0, 0, 255));
    WriteFile(Path("broken.bmp"), "no picture");
    auto form = Form();
    auto* files = Child<QListWidget>(*form, "FileListBox");
    Select(files, {"wide.bmp"});
    // With the preview box unticked, selecting a file gives no preview image.
    EXPECT_TRUE(form->PreviewImage().isNull());  // the box is not ticked
    Child<QCheckBox>(*form, "chkPreview")->setChecked(true);
    const struct {
        const char* file;
        QRect rect;
        QRgb colour;
    } cases[] = {
        {"wide.bmp", QRect(0, 25, 66, 16), qRgb(255, 0, 0)},
        // A small picture is enlarged: scale 1/2, so 33 x 22 shows as 66 x 44.
        {"small.bmp", QRect(0, 11, 66, 44), qRgb(0, 0, 255)},
    };
    // A 3 x 3 grid of sample points is checked: inside the picture's rectangle it must be the
    // picture's colour, outside it the button face colour.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Select(files, {c.file});
        const QImage image = form->PreviewImage();
        ASSERT_EQ(image.size(), QSize(66, 66));
        EXPECT_EQ(form->PreviewRect(), c.rect);
        const QRgb face = form->palette().color(QPalette::Button).rgb();
        for (int y : {0, 32, 65})
            for (int x : {0, 32, 65}) {
                const bool inside = c.rect.contains(x, y);
                EXPECT_EQ(image.pixel(x, y), inside ? c.colour : face) << x << "," << y;
            }
    }
    Select(files, {"broken.bmp"});
    // A file that does not load clears the preview, and a good one brings it back.
    EXPECT_TRUE(form->PreviewImage().isNull());
    Select(files, {"wide.bmp"});
    EXPECT_FALSE(form->PreviewImage().isNull());
    Child<QCheckBox>(*form, "chkPreview")->setChecked(false);
    EXPECT_TRUE(form->PreviewImage().isNull());
}

// "&Option" opens the option dialog on the dialog's own options with Kind = type position + 1.
TEST_F(BatchConvFormTest, OptionButtonEditsTheDialogsOwnOptions)
{
    for (int mode : {TBatchConvForm::bmBatch, TBatchConvForm::bmAlbum}) {
        SCOPED_TRACE(mode);
        auto form = Form(mode);
        Child<QComboBox>(*form, "cmbType")->setCurrentIndex(1);
        int kind = -1;
        // The answer is set up before the click, because the click blocks while the option dialog
        // is open.
        OnModal<TOptionForm>([&](TOptionForm& options) {
            kind = options.Options().Kind;
            options.findChild<QComboBox*>("GifDitherCombo")->setCurrentIndex(3);
            options.accept();
        });
        Click(*form, "btnOption");
        // Type index 1 gives Kind 2.
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(form->Options().GifDitherMode, 3);
        EXPECT_EQ(form->Options().Kind, 2);
        // The edited options reach both engine settings.
        EXPECT_EQ(form->BatchSettings().Options.GifDitherMode, 3);
        EXPECT_EQ(form->AlbumSettings().Options.GifDitherMode, 3);
        // A new dialog starts from the default options.
        EXPECT_EQ(TBatchConvForm(nullptr, mode).Options(), DefaultPictureOption);
    }
}

TEST_F(BatchConvFormTest, DirectoryAndColourButtons)
{
    auto form = Form(TBatchConvForm::bmAlbum);
    QString offered;
    // While choice holds a value the chooser returns it. After reset it returns an empty string,
    // as when the chooser is cancelled.
    std::optional<QString> choice = QStringLiteral("/chosen/dir");
    TBatchConvForm::SetDirectoryChooser([&](QWidget*, const QString& start) {
        offered = start;
        return choice.value_or(QString());
    });
    auto* dir = Child<QLineEdit>(*form, "txtDir");
    dir->setText("/start");
    Click(*form, "btnMore");
    // The chooser starts from the directory box's current text.
    EXPECT_EQ(offered, "/start");
    EXPECT_EQ(dir->text(), "/chosen/dir");
    choice.reset();
    Click(*form, "btnMore");
    // An empty choice leaves the directory box unchanged.
    EXPECT_EQ(dir->text(), "/chosen/dir");

    // The colours button: OK takes the colours, Cancel keeps them; a new dialog starts from the defaults.
    TColorSwatch::SetChooser([](QWidget*, const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); });
    const auto defaults = TAlbumSettings().Colors;
    for (const bool ok : {false, true}) {
        OnModal<TPageColorForm>([ok](TPageColorForm& colours) {
            // Swatch 3 is picked in both passes, so only the OK or Cancel choice differs.
            colours.findChild<TColorSwatch*>("palColor3")->Choose();
            ok ? colours.accept() : colours.reject();
        });
        Click(*form, "btnColor");
        auto expected = defaults;
        // Colours are held as 0xRRGGBB integers, so the picked colour appears as 0x123456.
        if (ok)
            expected[3] = 0x123456;
        EXPECT_EQ(form->PageColors(), expected);
        EXPECT_EQ(form->AlbumSettings().Colors, expected);
    }
    // A new album dialog starts from the default colours, whatever an earlier dialog accepted.
    EXPECT_EQ(TBatchConvForm(nullptr, TBatchConvForm::bmAlbum).PageColors(), defaults);
}

TEST_F(BatchConvFormTest, LongNamesShowAsHints)
{
    // A name 124 characters long, too wide for either list.
    const QString longName = QString(120, u'x') + ".bmp";
    Picture(longName);
    Picture("a.bmp");
    auto form = Form();
    Click(*form, "btnAddAll");
    for (const char* name : {"FileListBox", "ConvListBox"}) {
        SCOPED_TRACE(name);
        auto* list = Child<QListWidget>(*form, name);
        const auto hover = [&](const QString& entry) {
            // Hovering 10 pixels in from the left, on the entry's row.
            const QPointF at(10, list->visualItemRect(list->findItems(entry, Qt::MatchExactly).value(0)).center().y());
            QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            // The move event is sent directly to the viewport, so no real mouse is needed.
            QApplication::sendEvent(list->viewport(), &move);
            return list->toolTip();
        };
        EXPECT_EQ(hover(longName), longName);
        // A name that fits shows no hint.
        EXPECT_EQ(hover("a.bmp"), "");
    }
}

// With VANTORIC_SHOTS set, writes /tmp/batchform-batch.png and /tmp/batchform-album.png, to look at (each
// dialog during a run, with the progress text over the bar), the renumber page and the colour dialog.
TEST_F(BatchConvFormTest, Screenshots)
{
    // Without the variable the test is skipped, so normal runs write nothing outside the temporary
    // directory.
    if (qEnvironmentVariableIsEmpty("VANTORIC_SHOTS"))
        GTEST_SKIP() << "set VANTORIC_SHOTS to write the screenshots";
    for (const char* name : {"photo_001.bmp", "photo_002.bmp", "a_rather_long_file_name_for_the_list.bmp"})
        Picture(QLatin1String(name), 80, 60, qRgb(30, 140, 60));
    for (int mode : {TBatchConvForm::bmBatch, TBatchConvForm::bmAlbum}) {
        auto form = Form(mode);
        Select(Child<QListWidget>(*form, "FileListBox"), {"photo_001.bmp"});
        Child<QCheckBox>(*form, "chkPreview")->setChecked(true);
        Click(*form, "btnAddAll");
        Child<QLineEdit>(*form, "txtDir")->setText(Path("shots"));
        if (mode == TBatchConvForm::bmBatch) {
            Child<QComboBox>(*form, "cmbAction")->setCurrentIndex(2);
            Child<QCheckBox>(*form, "chkSimulate")->setChecked(true);
        }
        // Queued for the question to create the shots directory that the run may ask.
        answers_ = {B::Yes};
        const QString path = QStringLiteral("/tmp/batchform-%1.png").arg(mode == 0 ? "batch" : "album");
        // The grab happens mid-run, so the picture shows the stop caption and the progress text.
        QTimer::singleShot(0, form.get(), [&] { EXPECT_TRUE(form->grab().save(path)) << path.toStdString(); });
        Click(*form, "btnStart");
    }
    auto renumber = Form();
    Child<QComboBox>(*renumber, "cmbAction")->setCurrentIndex(1);
    Child<QTabWidget>(*renumber, "pgcRename")->setCurrentIndex(1);
    // Waiting lets the page switch and any pending layout and paint events run before the grab.
    QTest::qWait(20);
    EXPECT_TRUE(renumber->grab().save("/tmp/batchform-renumber.png"));
    TPageColorForm colours(nullptr, TAlbumSettings().Colors);
    colours.show();
    QTest::qWait(20);
    EXPECT_TRUE(colours.grab().save("/tmp/batchform-colors.png"));
}

}  // namespace
