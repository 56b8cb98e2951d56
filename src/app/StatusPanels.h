#pragma once
// The main window's status bar: nine panels of fixed widths, drawn by the bar itself, whose panel 1
// turns into a blue progress bar while a picture reader reports progress.

#include <QColor>
#include <QStatusBar>
#include <QString>

#include <array>

namespace vantoric {

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 9;

    explicit TStatusBar(QWidget* parent = nullptr);

    QString PanelText(int panel) const { return panels_.at(panel).text; }
    void SetPanelText(int panel, const QString& text);
    int PanelWidth(int panel) const { return panels_.at(panel).width; }
    void SetPanelWidth(int panel, int width);
    // Makes a panel as wide as its text in the bar's font, plus 10 pixels.
    void FitPanelToText(int panel);
    // Where a panel is drawn. When the panels are wider together than the bar, the hint (panel 0), then
    // the file name (4), then the position, page and file size (2, 3, 5) give up width, each down to a
    // few characters, so that the picture's size and zoom (6, 7) keep theirs as long as the bar can.
    QRect PanelRect(int panel) const;
    // The text as drawn: cut with an ellipsis where it is wider than its panel.
    QString ShownText(int panel) const;

    // Panel 1 is drawn by the program (OwnerDraw) from the first progress report to the last; while
    // it is, it shows a bar `percent` wide with the percent written on it when progressing, and nothing
    // otherwise.
    bool OwnerDrawProgress() const { return ownerDraw_; }
    void SetOwnerDrawProgress(bool ownerDraw);
    void SetProgress(bool progressing, int percent);
    bool Progressing() const { return progressing_; }
    int ProgressPercent() const { return percent_; }
    void SetProgressColor(const QColor& color) { progressColor_ = color; update(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<int, kPanelCount> LaidOutWidths() const;

    struct Panel {
        int width;
        Qt::Alignment alignment;
        QString text;
    };
    std::array<Panel, kPanelCount> panels_;
    bool ownerDraw_ = false;
    bool progressing_ = false;
    int percent_ = 0;
    QColor progressColor_ = Qt::blue;
};

}  // namespace vantoric
