#pragma once
// Writing a file so that a failure leaves any earlier file of that name as it was.

#include <QIODevice>
#include <QString>

#include <functional>

namespace vantoric {

// Calls write with a temporary file beside fileName and, when it returns, renames that file into
// place with the permissions of the file it replaces (or those a new file gets). When write throws,
// or the data cannot be written, the temporary file goes and the exception (EFileError for the
// file's own failures) reaches the caller.
void WriteFileReplacing(const QString& fileName, const std::function<void(QIODevice&)>& write);

}  // namespace vantoric
