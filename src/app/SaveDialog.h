#pragma once
// The save dialog: the file dialog with a picture preview and an "&Option" button below Cancel. It
// reports a change of file type and a click on the option button; the window decides what they do.

#include <QFileDialog>

#include <functional>

class QPushButton;

namespace vantoric {

class TSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    // tag: 0 for "&Save as...", 1 for "Save &animated file as...".
    TSaveDialog(QWidget* parent, int tag);

    int Tag() const { return tag_; }
    // Filter in the form "text|pattern|text|pattern...": the texts are shown as they stand.
    void SetFilter(const QString& filter);
    // The selected file type, counted from 1.
    int FilterIndex() const;
    void SetFilterIndex(int index);
    // Added to a chosen name that has no extension ("JPG" makes "a" into "a.JPG").
    QString DefaultExt() const { return defaultSuffix(); }
    void SetDefaultExt(const QString& ext) { setDefaultSuffix(ext); }
    QPushButton* OptionButton() const { return optionButton_; }
    // The chosen file with the default extension added where it has none.
    QString ChosenFile() const;

signals:
    void TypeChanged(vantoric::TSaveDialog* dialog);
    void OptionClicked(vantoric::TSaveDialog* dialog);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int tag_;
    QStringList texts_;
    QPushButton* optionButton_;
};

// Shows the dialog modally: true when a file was chosen. Tests replace it to answer the dialog without
// a modal loop; the replacement gets the fully prepared dialog. An empty function restores it.
bool RunSaveDialog(TSaveDialog& dialog);
void SetSaveDialogRunner(std::function<bool(TSaveDialog&)> runner);

}  // namespace vantoric
