#pragma once
// vantoric-cli convert: the save of the window's Save As, from the command line.

#include <QStringList>

class QTextStream;

namespace vantoric::cli {

// A wrong command line; RunCli prints the message with the usage text.
struct UsageError {
    QString message;
};

// convert SRC DST [--OPTION VALUE | --FLAG ...] [--password-file F] [--all-frames]
int Convert(const QStringList& args, QTextStream& out, QTextStream& err);

// The password for an encrypted picture: the first line of fileName ("-": standard input), or, with an
// empty fileName, typed at the terminal without echo. Throws Error when there is no way to get one.
QString ReadPassword(const QString& fileName, const char* prompt);

}  // namespace vantoric::cli
