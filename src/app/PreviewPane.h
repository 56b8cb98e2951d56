#pragma once
// The preview pane of the open and save dialogs: the picture under the cursor fitted into a square,
// its size below.

#include <QWidget>

class QLabel;

namespace vantoric {

class TPreviewPane : public QWidget {
public:
    explicit TPreviewPane(QWidget* parent);
    // Shows the picture of path; nothing for a folder or a missing file, "(no preview)" for a file
    // that does not load.
    void Show(const QString& path);

private:
    QLabel* picture_;
    QLabel* info_;
};

}  // namespace vantoric
