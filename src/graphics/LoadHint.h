#pragma once
// A hint for loads that only need a picture at a reduced size (thumbnails): readers that can decode at
// a reduced scale for little cost (JPEG's scaled inverse transform) may then return a smaller picture,
// never smaller than the hint on either side. Other readers ignore it. The hint holds for the loads on
// the thread that set it, while the scope object lives.

#include <QSize>

namespace vantoric {

// The hint in force on this thread; an empty size asks for the full picture.
QSize LoadSizeHint();

class TScopedLoadSizeHint {
public:
    explicit TScopedLoadSizeHint(QSize minimum);
    ~TScopedLoadSizeHint();
    TScopedLoadSizeHint(const TScopedLoadSizeHint&) = delete;
    TScopedLoadSizeHint& operator=(const TScopedLoadSizeHint&) = delete;

private:
    QSize previous_;
};

}  // namespace vantoric
