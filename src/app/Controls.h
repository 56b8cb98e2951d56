#pragma once
// Small controls the dialogs need and Qt lacks as such: an up-down beside an edit, a colour swatch
// that opens the colour dialog when clicked, and a group of radio buttons with an item index.

#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QToolButton;

namespace vantoric {

// Two arrow buttons that step a position within a range. With an associated edit the edit shows the
// position, a step starts from the number the edit holds, and the Up and Down keys in the edit step.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    int Position() const { return position_; }
    // Clamped to the range; shown in the associated edit. Emits nothing.
    void SetPosition(int position);
    // The same, for a position the associated edit is being typed into: the edit is left alone.
    void SyncPosition(int position);
    // Stepping past one end continues at the other.
    void SetWrap(bool wrap) { wrap_ = wrap; }
    bool Wrap() const { return wrap_; }
    void SetAssociate(QLineEdit* edit);

    // What a click on the arrows does: +1 up, -1 down.
    void Step(int delta);

signals:
    // After a step by the user (a click, a held button, an arrow key).
    void Stepped(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* associate_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool wrap_ = false;
};

// A sunken panel filled with a colour. A click (or Space) opens the colour chooser preset to the
// panel's colour; OK there recolours the panel. Colours are 0x00BBGGRR or system colours, as the
// settings hold them.
class TColorSwatch : public QFrame {
    Q_OBJECT
public:
    // Returns the chosen colour, or nothing when the user cancels.
    using Chooser = std::function<std::optional<QColor>(QWidget* parent, const QColor& initial)>;
    // Replaces the chooser for the whole process; an empty one restores the colour dialog.
    static void SetChooser(Chooser chooser);

    explicit TColorSwatch(QWidget* parent = nullptr);

    uint32_t Color() const { return color_; }
    void SetColor(uint32_t color);
    // The colour as shown, system colours resolved.
    QColor ShownColor() const;

    // What a click does.
    void Choose();

signals:
    void ColorChanged(uint32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    uint32_t color_ = 0;
};

// A titled group of radio buttons, one per item; exactly one is checked once an item is chosen.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;             // -1 when none is checked
    void SetItemIndex(int index);      // an index outside the items changes nothing
    int Count() const;

signals:
    void ItemIndexChanged(int index);

private:
    QButtonGroup* group_;
};

}  // namespace vantoric
