#pragma once
// The picture area of the main window (its ViewRect). It owns no state: painting, the mouse and
// resizing are handed to the window through TPictureAreaHost, so that the window keeps the offsets,
// the zoom and the rendering in one place.

#include <QWidget>

namespace vantoric {

class TPictureAreaHost {
public:
    virtual void FormPaint(QPainter& painter, const QRect& dirty) = 0;
    virtual void FormResize() = 0;
    virtual void FormMouseDown(QMouseEvent& event) = 0;
    virtual void FormMouseMove(QMouseEvent& event) = 0;
    virtual void FormMouseUp(QMouseEvent& event) = 0;
    virtual void FormDblClick() = 0;
    virtual void FormContextPopup(const QPoint& globalPos) = 0;

protected:
    ~TPictureAreaHost() = default;
};

class TPictureArea : public QWidget {
    Q_OBJECT
public:
    TPictureArea(TPictureAreaHost& host, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TPictureAreaHost& host_;
};

}  // namespace vantoric
