/*
 * Three small widgets live here. TUpDown is a pair of arrow buttons that steps an integer
 * position, clamped to a range, and writes it into an optional associated line edit. TColorSwatch
 * is a framed panel that paints a stored colour, with red in the low byte, and opens a chooser on
 * a left click or Space. TRadioGroup is a group box of radio buttons whose ids are their indexes
 * in the item list.
 */
#include "app/Controls.h"

#include "platform/Colors.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantoric {

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent)
    , up_(new QToolButton(this))
    , down_(new QToolButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Auto-repeat makes a held button step again and again; with no focus, the associated edit
    // keeps the keyboard.
    for (QToolButton* button : {up_, down_}) {
        button->setArrowType(button == up_ ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(16);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setIconSize(QSize(7, 7));
        layout->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetRange(int minimum, int maximum)
{
    min_ = minimum;
    // A maximum below the minimum is raised to it, so the range is never empty: SetRange(5, 2)
    // gives 5..5. The old position is then clamped again and the edit rewritten.
    max_ = std::max(minimum, maximum);
    SetPosition(position_);
}

void TUpDown::SetPosition(int position)
{
    position_ = std::clamp(position, min_, max_);
    if (associate_)
        associate_->setText(QString::number(position_));
}

void TUpDown::SyncPosition(int position)
{
    // Unlike SetPosition, this leaves the associate's text untouched.
    position_ = std::clamp(position, min_, max_);
}

void TUpDown::SetAssociate(QLineEdit* edit)
{
    // The filter moves to the new edit, so arrow keys step only through the current associate.
    if (associate_)
        associate_->removeEventFilter(this);
    associate_ = edit;
    if (associate_) {
        associate_->installEventFilter(this);
        associate_->setText(QString::number(position_));
    }
}

void TUpDown::Step(int delta)
{
    int from = position_;
    if (associate_) {
        bool ok = false;
        // Text that parses takes precedence over the stored position. With range 1..10 and text
        // "25", from is 10, so Up gives 11, which becomes 1 when wrapping and 10 otherwise.
        const int typed = associate_->text().trimmed().toInt(&ok);
        if (ok)
            from = std::clamp(typed, min_, max_);
    }
    int next = from + delta;
    if (next > max_)
        next = wrap_ ? min_ : max_;
    else if (next < min_)
        next = wrap_ ? max_ : min_;
    SetPosition(next);
    // Stepped is emitted after the edit already shows the new value.
    emit Stepped(position_);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    // Up and Down in the edit are consumed only while this control is enabled; other keys pass on.
    if (watched == associate_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

TColorSwatch::Chooser& SwatchChooser()
{
    // A single chooser is shared by every swatch; while it is empty, QColorDialog is used.
    static TColorSwatch::Chooser chooser;
    return chooser;
}

QColor FromColorRef(uint32_t rgb)
{
    // Red comes from the low byte, green from the next and blue from the third, so 0x0000FF gives
    // pure red.
    return QColor(int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF));
}

}  // namespace

void TColorSwatch::SetChooser(Chooser chooser)
{
    SwatchChooser() = std::move(chooser);
}

TColorSwatch::TColorSwatch(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TColorSwatch::SetColor(uint32_t color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
    emit ColorChanged(color_);
}

QColor TColorSwatch::ShownColor() const
{
    return FromColorRef(ColorToRGB(color_));
}

void TColorSwatch::Choose()
{
    std::optional<QColor> chosen;
    // A custom chooser declines by returning nothing or an invalid colour, and the colour then
    // stays as it was.
    if (SwatchChooser()) {
        chosen = SwatchChooser()(this, ShownColor());
    } else {
        const QColor c = QColorDialog::getColor(ShownColor(), this);
        if (c.isValid())
            chosen = c;
    }
    if (chosen && chosen->isValid())
        SetColor(uint32_t(chosen->red()) | uint32_t(chosen->green()) << 8 | uint32_t(chosen->blue()) << 16);
}

void TColorSwatch::paintEvent(QPaintEvent* event)
{
    {
        // The painter lives in an inner scope so it is destroyed before QFrame::paintEvent draws
        // the frame on the same widget.
        QPainter painter(this);
        QColor fill = ShownColor();
        // When disabled, the fill is halfway to the window colour: red (1,0,0) on white gives
        // (1,0.5,0.5).
        if (!isEnabled())
            fill = QColor::fromRgbF(0.5f * fill.redF() + 0.5f * palette().window().color().redF(),
                                    0.5f * fill.greenF() + 0.5f * palette().window().color().greenF(),
                                    0.5f * fill.blueF() + 0.5f * palette().window().color().blueF());
        painter.fillRect(contentsRect(), fill);
        if (hasFocus()) {
            painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
            painter.drawRect(contentsRect().adjusted(1, 1, -2, -2));
        }
    }
    QFrame::paintEvent(event);
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the widget chooses, so dragging off before releasing cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Choose();
    else
        QFrame::mouseReleaseEvent(event);
}

void TColorSwatch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        Choose();
    else
        QFrame::keyPressEvent(event);
}

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent)
    , group_(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // Ids equal indexes, so ItemIndex is an index, or -1 when no button is checked.
        group_->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled also fires for the button being unchecked; filtering on checked gives one
        // signal per change.
        if (checked)
            emit ItemIndexChanged(id);
    });
}

int TRadioGroup::ItemIndex() const
{
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // An index with no button leaves the checked button unchanged.
    if (QAbstractButton* button = group_->button(index))
        button->setChecked(true);
}

int TRadioGroup::Count() const
{
    return int(group_->buttons().size());
}

}  // namespace vantoric
