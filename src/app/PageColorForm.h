#pragma once
// TPageColorForm: the album's page colours (background, text, links, visited links, active links), each
// on a swatch with its "#RRGGBB" text, and a small preview of a page in them. The caller reads Colors()
// after OK; Cancel leaves the caller's colours as they were.

#include <QDialog>
#include <QRgb>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;

namespace vantoric {

class TColorSwatch;

class TPageColorForm : public QDialog {
    Q_OBJECT
public:
    // colors: 0xRRGGBB, in the order of AlbumColorNames().
    TPageColorForm(QWidget* owner, const std::array<QRgb, 5>& colors);

    // The colours as the swatches hold them now.
    std::array<QRgb, 5> Colors() const;

    // Opens the dialog on colors; OK writes the chosen colours back and returns true.
    static bool Edit(QWidget* owner, std::array<QRgb, 5>& colors);

private:
    // A swatch took a new colour: its text box and the preview follow.
    void ShowColor(int index);

    std::array<TColorSwatch*, 5> swatches_{};
    std::array<QLineEdit*, 5> texts_{};
    std::array<QLabel*, 5> samples_{};  // the preview's labels; none for the background
    QFrame* preview_ = nullptr;
};

}  // namespace vantoric
