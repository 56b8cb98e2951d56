/*
 * Builds the password dialog: an optional message line, the password edit, two check boxes and OK
 * and Cancel, placed in a grid that keeps the dialog at its fitted size. Before each exec,
 * ShowRequest rewrites the message, the caption and the edit. The caller then reads txtPwd and
 * chkRememberPwd. The mask box controls the edit's echo mode through chkMaskClick, which the
 * constructor also calls once so that the box's initial ticked state takes effect.
 */
#include "app/PwdForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vantoric {

TPwdForm::TPwdForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PwdForm"));
    // ShowRequest sets this caption again, or the wrong-password caption, on each request.
    setWindowTitle(QStringLiteral("Please enter the password for the encrypted file"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    // Plain text, so a file name that contains markup characters appears exactly as it is.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setMinimumWidth(340);
    // Stays hidden until ShowRequest gives it at least one line.
    lblMessage->hide();

    auto* label = new QLabel(QStringLiteral("&Password:"), this);
    label->setObjectName(QStringLiteral("lblPwd"));
    txtPwd = new QLineEdit(this);
    txtPwd->setObjectName(QStringLiteral("txtPwd"));
    txtPwd->setMinimumWidth(260);
    // The mask character is "*", whatever the style would choose.
    txtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // The buddy makes Alt+P move the focus to the edit.
    label->setBuddy(txtPwd);

    chkMask = new QCheckBox(QStringLiteral("&Mask password"), this);
    chkMask->setObjectName(QStringLiteral("chkMask"));
    chkMask->setChecked(true);
    chkRememberPwd = new QCheckBox(QStringLiteral("&Remember the password"), this);
    chkRememberPwd->setObjectName(QStringLiteral("chkRememberPwd"));

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter presses OK.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblMessage, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(txtPwd, 1, 1);
    grid->addWidget(chkMask, 2, 1);
    grid->addWidget(chkRememberPwd, 3, 1);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // The dialog always takes its layout's size, so it grows or shrinks as the message label
    // appears, disappears or wraps.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(chkMask, &QCheckBox::toggled, this, [this] { chkMaskClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Applies the box's initial ticked state, so the edit starts masked.
    chkMaskClick();
}

void TPwdForm::ShowRequest(const QString& fileName, bool wrongPassword)
{
    QStringList lines;
    if (!fileName.isEmpty())
        lines << QStringLiteral("\u201C%1\u201D is encrypted.").arg(fileName);
    // Example: a wrong password for a named file gives two lines, the "is encrypted" line and the
    // request to type again.
    if (wrongPassword) {
        lines << QStringLiteral("The password entered was wrong. Please type it again.");
        setWindowTitle(QStringLiteral("Incorrect password, please reenter"));
        txtPwd->clear();
    } else {
        // With no file name and no wrong password there are no lines at all, and the label is
        // hidden below.
        if (!fileName.isEmpty())
            lines << QStringLiteral("Enter the password to open it.");
        setWindowTitle(QStringLiteral("Please enter the password for the encrypted file"));
        txtPwd->selectAll();
    }
    lblMessage->setText(lines.join(u'\n'));
    lblMessage->setVisible(!lines.isEmpty());
    QPalette palette = lblMessage->palette();
    // The wrong-password message is drawn in dark red.
    if (wrongPassword)
        palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    lblMessage->setPalette(palette);
    // Focus goes to the edit, so the person can type at once.
    txtPwd->setFocus();
}

void TPwdForm::chkMaskClick()
{
    txtPwd->setEchoMode(chkMask->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

}  // namespace vantoric
