#pragma once
// The program's two pointers for panning: cursor 1, an open hand (hot spot 10, 8), over a picture that
// can be dragged, and cursor 2, a grasping hand (hot spot 11, 9), while it is dragged. Both are 32 x 32
// monochrome bitmaps with a mask, kept in the program's resources.

#include <QCursor>

namespace vantoric {

enum class HandCursor { Open = 1, Grasping = 2 };

const QCursor& GetHandCursor(HandCursor which);

}  // namespace vantoric
