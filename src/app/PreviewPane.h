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
    // that does not load. An encrypted picture opens only with the password remembered by the window:
    // the preview never asks for one and shows a lock and "Encrypted picture" instead. Each file is
    // decoded and reduced once; moving back to it shows the reduction kept.
    void Show(const QString& path);

    QLabel* PictureLabel() const { return picture_; }
    QLabel* InfoLabel() const { return info_; }

private:
    QLabel* picture_;
    QLabel* info_;
};

}  // namespace vantoric
