#pragma once
// What the open and save dialogs share beyond their filters: a picture icon and the format's name in
// the type column for every file the program reads, and columns wide enough to read.

#include <QFileIconProvider>

class QFileDialog;

namespace vantoric {

class TPictureIconProvider : public QFileIconProvider {
public:
    // Files of a picture type get the desktop's picture icon (the program's own where the theme has
    // none); everything else what the platform gives.
    QIcon icon(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
    // The format's name from the format table ("JPEG images"), else the platform's type name.
    QString type(const QFileInfo& info) const override;
};

// Gives the dialog the icon provider, the detail view, and size, type and date columns sized to their
// contents beside a name column that takes the rest.
void SetUpPictureFileDialog(QFileDialog& dialog);

}  // namespace vantoric
