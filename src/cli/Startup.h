#pragma once
// What the process needs before vantoric-cli runs a command.

#include <QStringList>

namespace vantoric::cli {

// Whether the command needs Qt's graphical side (fonts, painting). Only `info` on a file whose format
// has a header reader does without it, and then starts without the font set-up that costs more than
// reading the header. args excludes the program name.
bool NeedsGuiApplication(const QStringList& args);

}  // namespace vantoric::cli
