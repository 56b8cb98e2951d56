// The password dialog and the window's RequestPassword: what the dialog shows, the remembering rules,
// and an encrypted picture opened in the window through the dialog.

#include "MainFormFixture.h"

#include "app/PwdForm.h"
#include "codecs/cif/CifGraphic.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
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
                         form->chkMask->isChecked()});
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

TEST_F(MainFormTest, EncryptedPictureOpensThroughThePasswordDialog)
{
    const QString source = WriteBmp("inner.bmp", 30, 20);
    TCIFGraphic writer;
    writer.SetSourceFileName(source);
    writer.SetPassword(QStringLiteral("Tulip"));
    writer.SetAlgorithm(7);
    writer.SaveToFile(Path("secret.cif"));
    TMainForm& form = Open();

    // The empty password is tried first; the wrong answer is asked again; cancel ends the load.
    DialogScript script;
    script.steps = {Type(QStringLiteral("rose")), Cancel()};
    form.LoadFile(Path("secret.cif"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Cannot open file '%1'").arg(Path("secret.cif")));
    EXPECT_EQ(form.Picture.Graphic(), nullptr);

    script.steps = {Type(QStringLiteral("tulip"))};
    form.LoadFile(Path("secret.cif"));
    EXPECT_EQ(messages_.size(), 1u);
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    EXPECT_EQ(form.Picture.Graphic()->ClassName(), "TCIFGraphic");
    EXPECT_EQ(Panel(6), "30x20");

    // Remembered now: the next opening asks nothing.
    form.LoadFile(Path("secret.cif"));
    EXPECT_NE(form.Picture.Graphic(), nullptr);
    ASSERT_EQ(script.shown.size(), 3u);
    for (const Shown& s : script.shown)
        EXPECT_EQ(s.caption, "Incorrect password, please reenter");
    EXPECT_EQ(script.shown[1].text, "rose");
}

}  // namespace
}  // namespace vantoric::test
