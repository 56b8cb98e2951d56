/*
 * Draws a nine-panel status bar itself instead of using child widgets. Panel widths, alignments
 * and texts live in panels_, and every drawing or measuring step goes through LaidOutWidths and
 * PanelRect. When the bar is too narrow, those two shrink chosen panels, and the last panel
 * stretches to the right edge. In owner-draw mode, panel 1 shows a progress bar in place of its
 * text.
 */
#include "app/StatusPanels.h"

#include <QPainter>

#include <algorithm>
#include <QStyle>
#include <QStyleOption>

namespace vantoric {

namespace {

constexpr int kBarHeight = 20;
// Each panel except the last is followed by this gap, and the gap counts towards the total width.
constexpr int kPanelGap = 2;

}  // namespace

TStatusBar::TStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    const int widths[kPanelCount] = {200, 90, 150, 120, 50, 50, 50, 50, 50};
    for (int i = 0; i < kPanelCount; ++i) {
        // Panels 0 and 8 are left-aligned; the rest are centred.
        const bool left = i == 0 || i == kPanelCount - 1;
        panels_[i] = {widths[i], Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter), QString()};
    }
    setSizeGripEnabled(false);
}

void TStatusBar::SetPanelText(int panel, const QString& text)
{
    Panel& p = panels_.at(panel);
    // Setting the same text again causes no repaint.
    if (p.text == text)
        return;
    p.text = text;
    update(PanelRect(panel));
}

void TStatusBar::SetPanelWidth(int panel, int width)
{
    panels_.at(panel).width = width;
    // Repaints the whole bar, because a width change moves every panel to its right.
    update();
}

void TStatusBar::FitPanelToText(int panel)
{
    SetPanelWidth(panel, fontMetrics().horizontalAdvance(panels_.at(panel).text) + 10);
}

std::array<int, TStatusBar::kPanelCount> TStatusBar::LaidOutWidths() const
{
    std::array<int, kPanelCount> widths{};
    int total = 0;
    for (int i = 0; i < kPanelCount; ++i) {
        widths[i] = panels_[i].width;
        total += widths[i] + kPanelGap;
    }
    // The last panel only fills what is left; the others give up width in this order.
    total -= widths[kPanelCount - 1] + kPanelGap;
    // Panels never shrink below about three letters and an ellipsis. A panel already narrower than
    // this gives up nothing.
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("Abc\u2026")) + 8;
    for (const int i : {0, 4, 2, 3, 5}) {
        if (total <= width())
            break;
        // Example with width 600 and least 30: the defaults total 776, so 176 must go. Panel 0
        // gives min(176, 170) = 170, leaving 6. Panel 4 then gives min(6, 20) = 6, ending at 44.
        const int give = std::min(total - width(), std::max(0, widths[i] - least));
        widths[i] -= give;
        total -= give;
    }
    return widths;
}

QRect TStatusBar::PanelRect(int panel) const
{
    const std::array<int, kPanelCount> widths = LaidOutWidths();
    int x = 0;
    for (int i = 0; i < panel; ++i)
        x += widths[i] + kPanelGap;
    int w = widths.at(panel);
    if (panel == kPanelCount - 1)
        w = std::max(w, width() - x);  // the last panel runs to the right edge
    return QRect(x, 0, w, height());
}

QString TStatusBar::ShownText(int panel) const
{
    // The text's room: the panel less its frame and the margins of the drawing.
    const int room = PanelRect(panel).width() - 2 - 4;
    return fontMetrics().elidedText(panels_.at(panel).text, Qt::ElideRight, std::max(0, room));
}

void TStatusBar::SetOwnerDrawProgress(bool ownerDraw)
{
    ownerDraw_ = ownerDraw;
    update();
}

void TStatusBar::SetProgress(bool progressing, int percent)
{
    progressing_ = progressing;
    percent_ = percent;
    update();
}

QSize TStatusBar::sizeHint() const
{
    // The bar is at least kBarHeight tall, or the font height plus 4 if that is taller.
    return QSize(QStatusBar::sizeHint().width(), std::max(kBarHeight, fontMetrics().height() + 4));
}

QSize TStatusBar::minimumSizeHint() const
{
    // A zero width lets the bar shrink, and LaidOutWidths then takes space from the panels.
    return QSize(0, sizeHint().height());
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.window());
    for (int i = 0; i < kPanelCount; ++i) {
        const QRect r = PanelRect(i);
        // Panels lie left to right, so once one starts past the edge, all later ones do too.
        if (r.left() >= width())
            break;
        // A sunken frame one pixel wide.
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        const QRect inner = r.adjusted(1, 1, -1, -1);
        if (i == 1 && ownerDraw_) {
            if (progressing_) {
                // Example: an inner width of 88 at 50 percent fills 44 pixels.
                const QRect done(inner.left(), inner.top(), inner.width() * percent_ / 100, inner.height());
                painter.fillRect(done, progressColor_);
                // The percent reads in the window's text colour over the empty part, and in black or white,
                // whichever stands out, over the bar.
                const QString text = QStringLiteral("%1%").arg(percent_);
                const QColor onBar = progressColor_.lightnessF() < 0.5 ? Qt::white : Qt::black;
                painter.save();
                // The text is drawn twice, each time clipped to one side of the bar's edge, so
                // each half gets its own colour.
                painter.setClipRect(done);
                painter.setPen(onBar);
                painter.drawText(inner, Qt::AlignCenter, text);
                painter.setClipRect(inner.adjusted(done.width(), 0, 0, 0));
                painter.setPen(pal.color(QPalette::WindowText));
                painter.drawText(inner, Qt::AlignCenter, text);
                painter.restore();
            }
            // When not progressing, the panel shows only its frame.
            continue;
        }
        painter.setPen(pal.color(QPalette::WindowText));
        painter.save();
        painter.setClipRect(inner);
        painter.drawText(inner.adjusted(2, 0, -2, 0), int(panels_[i].alignment), ShownText(i));
        painter.restore();
    }
}

}  // namespace vantoric
