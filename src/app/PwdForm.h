#pragma once
// TPwdForm: the password dialog of the encrypted picture container. The caller sets the caption and
// presets and reads the three controls (TMainForm::RequestPassword).

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vantoric {

class TPwdForm : public QDialog {
    Q_OBJECT
public:
    explicit TPwdForm(QWidget* parent = nullptr);

    QLineEdit* txtPwd;
    QCheckBox* chkMask;
    QCheckBox* chkRememberPwd;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    // Shows the typed characters as "*" while "&Mask password" is ticked.
    void chkMaskClick();
};

}  // namespace vantoric
