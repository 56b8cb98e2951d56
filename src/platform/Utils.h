#pragma once
// Small helpers for file names and system error texts.

#include <QString>

namespace vantoric {

// The file name of path without its directory and without its extension. The extension is the part
// after the last "." of the name, so "/x/y.tar.gz" gives "y.tar" and "/x/.hidden" gives "".
QString BaseName(const QString& path);

// The absolute form of path (relative paths are taken from the current directory), with ".", ".."
// and doubled separators removed. Symbolic links are kept as written; the result is never cut short.
// An empty path stays empty.
QString LongPathName(const QString& path);

// A file name in the system's temporary directory, made of prefix and a random part, that names no
// existing file. The file is not created. When extension is not blank it is appended, with or
// without its leading dot (".BMP" and "BMP" both give a name ending ".BMP").
QString MakeTempFileName(const QString& prefix, const QString& extension = QString());

// The system's message for an errno value.
QString SysErrorMessage(int errorCode);
// The system's message for the current errno.
QString LastErrorMessage();

}  // namespace vantoric
