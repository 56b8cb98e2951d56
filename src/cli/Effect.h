#pragma once
// vantoric-cli effect: one transition effect run as the slide show runs it, on pictures from files.

#include <QStringList>

namespace vantoric::cli {

// effect NEW OUT --code C [--progress P] [--step S] [--seed N] [--background #RRGGBB] [--start PICTURE]
//        [--frames DIR]
int Effect(const QStringList& args);

}  // namespace vantoric::cli
