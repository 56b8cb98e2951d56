#pragma once
// TAviCodecForm: the choice of encoder for a compressed AVI stream, offered when an animation is saved
// as AVI with "Compress the AVI stream" ticked. It lists the libavcodec encoders that AVI can hold.

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;

namespace vantoric {

class TAviCodecForm : public QDialog {
    Q_OBJECT
public:
    explicit TAviCodecForm(QWidget* parent = nullptr);

    // The encoder name of the selected row; empty when none is selected.
    QString Codec() const;
    void SelectCodec(const QString& codec);

    QListWidget* lstCodec;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// Shows the form modally; codec is preselected and receives the choice. False when cancelled.
bool RunAviCodecDialog(QWidget* parent, QString& codec);
// Tests replace the modal run (an empty runner restores it).
void SetAviCodecDialogRunner(std::function<bool(TAviCodecForm&)> runner);

}  // namespace vantoric
