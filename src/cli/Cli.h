#pragma once
// vantoric-cli: the scriptable face of the program. RunCli is the whole tool minus process set-up,
// so the tests can drive it in-process as well as through the executable.

#include <QStringList>

class QTextStream;

namespace vantoric::cli {

enum ExitCode { kOk = 0, kFailure = 1, kUsage = 2 };

// The target extensions the writers save under, in the order of the save dialog, as
// ".jpg .gif ..."; the encrypted container's only withContainer (it wraps a file, not a picture).
QString TargetExtensions(bool withContainer);

// args excludes the program name. Results go to out, messages and usage to err.
int RunCli(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace vantoric::cli
