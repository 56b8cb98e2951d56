/*
 * One hint per thread; each scope object saves the hint it replaces and restores it on
 * destruction, so nested scopes unwind in order.
 */
#include "graphics/LoadHint.h"

namespace vantoric {

namespace {

thread_local QSize currentHint;

}  // namespace

QSize LoadSizeHint()
{
    return currentHint;
}

TScopedLoadSizeHint::TScopedLoadSizeHint(QSize minimum) : previous_(currentHint)
{
    currentHint = minimum;
}

TScopedLoadSizeHint::~TScopedLoadSizeHint()
{
    currentHint = previous_;
}

}  // namespace vantoric
