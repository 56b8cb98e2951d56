// The password dialog and the window's RequestPassword: what the dialog shows, the remembering rules,
// and an encrypted picture opened in the window through the dialog.

#include "MainFormFixture.h"

#include "app/PreviewPane.h"
#include "app/PwdForm.h"
#include "codecs/cif/CifGraphic.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

namespace vantoric::test {
namespace {

// What one dialog showed when it opened.
struct Shown {
    QString caption;
    QString text;
    bool remember;
    bool mask;
    QString message = {};
};

// Answers the password dialogs the window opens, one script step per dialog: the step may change the
// controls and returns whether to press OK (else Cancel).
class DialogScript : public QObject {
public:
    std::deque<std::function<bool(TPwdForm&)>> steps;
    std::vector<Shown> shown;

    DialogScript()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

private:
    void Poll()
    {
        auto* form = qobject_cast<TPwdForm*>(QApplication::activeModalWidget());
        // The next dialog may well live at the same address, so each is marked once answered.
        if (!form || form->property("answered").toBool())
            return;
        form->setProperty("answered", true);
        shown.push_back({form->windowTitle(), form->txtPwd->text(), form->chkRememberPwd->isChecked(),
                         form->chkMask->isChecked(), form->lblMessage->isVisibleTo(form) ? form->lblMessage->text() : QString()});
        if (steps.empty()) {
            ADD_FAILURE() << "unexpected dialog " << form->windowTitle().toStdString();
            form->btnCancel->click();
            return;
        }
        const bool ok = steps.front()(*form);
        steps.pop_front();
        (ok ? form->btnOK : form->btnCancel)->click();
    }

    QTimer timer_;
};

std::function<bool(TPwdForm&)> Type(const QString& text, bool remember = true, bool mask = true)
{
    return [=](TPwdForm& f) {
        f.txtPwd->setText(text);
        f.chkRememberPwd->setChecked(remember);
        f.chkMask->setChecked(mask);
        return true;
    };
}

std::function<bool(TPwdForm&)> Cancel(const QString& text = QStringLiteral("typed, then cancelled"))
{
    return [=](TPwdForm& f) {
        f.txtPwd->setText(text);
        f.chkRememberPwd->setChecked(false);
        return false;
    };
}

TEST(PwdForm, ControlsAndMask)
{
    TPwdForm form;
    EXPECT_EQ(form.windowTitle(), "Please enter the password for the encrypted file");
    EXPECT_EQ(form.findChild<QLineEdit*>("txtPwd"), form.txtPwd);
    EXPECT_EQ(form.findChild<QCheckBox*>("chkMask")->text(), "&Mask password");
    EXPECT_EQ(form.findChild<QCheckBox*>("chkRememberPwd")->text(), "&Remember the password");
    EXPECT_EQ(form.btnOK->text(), "&OK");
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_EQ(form.btnCancel->text(), "&Cancel");
    bool labelled = false;
    for (QLabel* label : form.findChildren<QLabel*>())
        labelled |= label->text() == "&Password:" && label->buddy() == form.txtPwd;
    EXPECT_TRUE(labelled);

    // Masked from the start, with "*" as the mask.
    EXPECT_TRUE(form.chkMask->isChecked());
    EXPECT_EQ(form.txtPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.txtPwd->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.txtPwd), '*');
    form.chkMask->click();
    EXPECT_EQ(form.txtPwd->echoMode(), QLineEdit::Normal);
    form.chkMask->click();
    EXPECT_EQ(form.txtPwd->echoMode(), QLineEdit::Password);
}

TEST_F(MainFormTest, RequestPasswordRemembersAsTheBoxesSay)
{
    TMainForm& form = Open();
    QString password = QStringLiteral("stale");
    // Remembering starts on with nothing remembered: the empty password, without a dialog.
    EXPECT_TRUE(form.RequestPassword(password, false, {}));
    EXPECT_EQ(password, "");

    DialogScript script;
    script.steps = {Type(QStringLiteral("first"), true, false)};
    EXPECT_TRUE(form.RequestPassword(password, true, QStringLiteral("Prompt one")));
    EXPECT_EQ(password, "first");
    EXPECT_FALSE(form.MaskPassword);
    EXPECT_TRUE(form.RequestPassword(password, false, {}));
    EXPECT_EQ(password, "first");

    // Cancel changes nothing, whatever was typed or ticked.
    script.steps = {Cancel()};
    EXPECT_FALSE(form.RequestPassword(password, true, QStringLiteral("Prompt two")));
    EXPECT_EQ(password, "");
    EXPECT_TRUE(form.RememberPassword);
    EXPECT_EQ(form.RememberedPassword, "first");

    // Not remembered: asking without a dialog now fails, and the password is not kept.
    script.steps = {Type(QStringLiteral("second"), false, true)};
    EXPECT_TRUE(form.RequestPassword(password, true, QStringLiteral("Prompt three")));
    EXPECT_EQ(password, "second");
    EXPECT_FALSE(form.RememberPassword);
    EXPECT_TRUE(form.RememberedPassword.isEmpty());
    EXPECT_FALSE(form.RequestPassword(password, false, {}));
    EXPECT_EQ(password, "");

    ASSERT_EQ(script.shown.size(), 3u);
    const Shown expected[] = {{"Prompt one", "", true, true},
                              {"Prompt two", "first", true, false},
                              {"Prompt three", "first", true, false}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(script.shown[i].caption, expected[i].caption) << i;
        EXPECT_EQ(script.shown[i].text, expected[i].text) << i;
        EXPECT_EQ(script.shown[i].remember, expected[i].remember) << i;
        EXPECT_EQ(script.shown[i].mask, expected[i].mask) << i;
    }
}

// Types into the edit key by key, as a person does: whatever the edit holds unselected stays.
std::function<bool(TPwdForm&)> Keys(const QString& text)
{
    return [=](TPwdForm& f) {
        QTest::keyClicks(f.txtPwd, text);
        return true;
    };
}

QString WriteSecret(MainFormTest& test, const QString& source)
{
    TCIFGraphic writer;
    writer.SetSourceFileName(source);
    writer.SetPassword(QStringLiteral("Tulip"));
    writer.SetAlgorithm(7);
    const QString path = QFileInfo(source).dir().filePath(QStringLiteral("secret.cif"));
    writer.SaveToFile(path);
    return path;
}

TEST_F(MainFormTest, EncryptedPictureOpensThroughThePasswordDialog)
{
    const QString good = WriteBmp("good.bmp", 8, 8);
    const QString secret = WriteSecret(*this, WriteBmp("inner.bmp", 30, 20));
    TMainForm& form = Open(400, 300, {good});
    if (!form.ViewAutoFitAction->isChecked())
        form.ViewAutoFitAction->trigger();

    // The empty password is tried unasked, so the first dialog only asks; a wrong answer is asked again
    // with the edit empty; cancel ends the load, the reason said, the view cleared at once.
    DialogScript script;
    script.steps = {Keys(QStringLiteral("rose")), Cancel()};
    PaintCounter counter(form.PictureArea());
    form.LoadFile(secret);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Cannot open file '%1'\nThe password was wrong.").arg(secret));
    EXPECT_EQ(form.Picture.Graphic(), nullptr);
    EXPECT_GT(counter.paints, 0);

    // The remembered "rose" fails unasked; the dialog comes back empty, so the new password is not
    // appended to the wrong one.
    script.steps = {Keys(QStringLiteral("tulip"))};
    form.LoadFile(secret);
    EXPECT_EQ(messages_.size(), 1u);
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    EXPECT_EQ(form.Picture.Graphic()->ClassName(), "TCIFGraphic");
    EXPECT_EQ(form.Picture.Width(), 30);

    // Remembered now: the next opening asks nothing.
    form.LoadFile(secret);
    EXPECT_NE(form.Picture.Graphic(), nullptr);

    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[0].caption, "Please enter the password for the encrypted file");
    EXPECT_TRUE(script.shown[0].message.contains("secret.cif")) << script.shown[0].message.toStdString();
    EXPECT_FALSE(script.shown[0].message.contains("wrong"));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(script.shown[i].caption, "Incorrect password, please reenter") << i;
        EXPECT_TRUE(script.shown[i].message.contains("secret.cif")) << i;
        EXPECT_TRUE(script.shown[i].message.contains("was wrong")) << i;
    }
    for (const Shown& s : script.shown)
        EXPECT_EQ(s.text, "");

    // Declined at the first request: the load is cancelled.
    form.RememberPassword = false;
    form.RememberedPassword.clear();
    script.steps = {Cancel()};
    messages_.clear();
    form.LoadFile(secret);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Cannot open file '%1'\nCancelled: no password was given.").arg(secret));
}

TEST_F(MainFormTest, PreviewOfAnEncryptedPictureNeverAsks)
{
    const QString secret = WriteSecret(*this, WriteBmp("inner.bmp", 30, 20));
    TMainForm& form = Open();
    DialogScript script;  // no steps: any dialog fails the test
    TPreviewPane pane(nullptr);
    pane.Show(secret);
    EXPECT_TRUE(script.shown.empty());
    EXPECT_EQ(pane.InfoLabel()->text(), "Encrypted picture");
    EXPECT_FALSE(pane.PictureLabel()->pixmap().isNull());  // the lock

    // The password the window remembers opens it, still without asking; a plain picture shows as before.
    form.RememberedPassword = QStringLiteral("tulip");
    pane.Show(secret);
    EXPECT_EQ(pane.InfoLabel()->text(), "30 x 20");
    pane.Show(Path("inner.bmp"));
    EXPECT_EQ(pane.InfoLabel()->text(), "30 x 20");
    EXPECT_TRUE(script.shown.empty());
}

}  // namespace
}  // namespace vantoric::test

namespace vantoric::test {
namespace {

TEST_F(MainFormTest, PasswordAndPreviewScreenshots)
{
    if (qEnvironmentVariableIsEmpty("VANTORIC_SHOTS"))
        GTEST_SKIP() << "set VANTORIC_SHOTS to write the screenshots";
    const auto shot = [](QWidget& widget, const char* name) {
        widget.show();
        QTest::qWait(200);
        const QString path = QDir::temp().filePath(QStringLiteral("window-%1.png").arg(QLatin1String(name)));
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
        widget.hide();
    };
    const QString secret = WriteSecret(*this, WriteBmp("inner.bmp", 30, 20));
    TMainForm& form = Open();
    TPwdForm first(&form);
    first.ShowRequest(QStringLiteral("secret.cif"), false);
    shot(first, "password-first");
    TPwdForm again(&form);
    again.txtPwd->setText(QStringLiteral("rose"));
    again.ShowRequest(QStringLiteral("secret.cif"), true);
    shot(again, "password-wrong");
    TPreviewPane pane(nullptr);
    pane.Show(secret);
    shot(pane, "preview-locked");
}

}  // namespace
}  // namespace vantoric::test
