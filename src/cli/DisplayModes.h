#pragma once
// vantoric-cli display-modes: the "Set Display Mode" page of the options dialog on the command line.

#include <QStringList>

class QTextStream;

namespace vantoric::cli {

// display-modes [--display NAME] [--set TEXT [--store] | --default]
int DisplayModes(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace vantoric::cli
