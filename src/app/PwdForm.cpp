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
    setWindowTitle(QStringLiteral("Please enter the password for the encrypted file"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* label = new QLabel(QStringLiteral("&Password:"), this);
    label->setObjectName(QStringLiteral("lblPwd"));
    txtPwd = new QLineEdit(this);
    txtPwd->setObjectName(QStringLiteral("txtPwd"));
    txtPwd->setMinimumWidth(260);
    // The mask character is "*", whatever the style would choose.
    txtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    label->setBuddy(txtPwd);

    chkMask = new QCheckBox(QStringLiteral("&Mask password"), this);
    chkMask->setObjectName(QStringLiteral("chkMask"));
    chkMask->setChecked(true);
    chkRememberPwd = new QCheckBox(QStringLiteral("&Remember the password"), this);
    chkRememberPwd->setObjectName(QStringLiteral("chkRememberPwd"));

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(txtPwd, 0, 1);
    grid->addWidget(chkMask, 1, 1);
    grid->addWidget(chkRememberPwd, 2, 1);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(chkMask, &QCheckBox::toggled, this, [this] { chkMaskClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    chkMaskClick();
    setFixedSize(sizeHint());
}

void TPwdForm::chkMaskClick()
{
    txtPwd->setEchoMode(chkMask->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

}  // namespace vantoric
