#pragma once
// TPwdForm: the password dialog of the encrypted picture container. The caller says what the request is
// for (ShowRequest), presets and reads the three controls (TMainForm::RequestPassword).

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantoric {

class TPwdForm : public QDialog {
    Q_OBJECT
public:
    explicit TPwdForm(QWidget* parent = nullptr);

    // Names the file in the dialog (nothing when fileName is empty). After a wrong password the dialog
    // says so in its text and caption, and the edit starts empty so that the new password is typed
    // afresh; otherwise the edit's text is all selected, so that typing replaces it.
    void ShowRequest(const QString& fileName, bool wrongPassword);

    QLabel* lblMessage;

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
