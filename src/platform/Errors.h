#pragma once
// The exceptions every layer raises. Each carries one fixed English message that callers show as is.

#include <QString>
#include <stdexcept>

namespace vantoric {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A file's content is not a picture of the expected format.
class EInvalidGraphic : public Error {
public:
    using Error::Error;
};

// An operation that the graphic class does not offer, or that does not fit its state.
class EInvalidGraphicOperation : public Error {
public:
    using Error::Error;
};

// Assign or AssignTo between two classes that cannot convert into each other.
class EConvertError : public Error {
public:
    using Error::Error;
};

// A file that cannot be opened, read or written.
class EFileError : public Error {
public:
    using Error::Error;
};

// "Cannot load image. Invalid or unexpected BMP image format." for the extension given.
[[noreturn]] void RaiseFormatError(const QString& extension);
QString FormatErrorText(const QString& extension);

// Writes the reason of the exception being handled to the log (qWarning), after `where`: for the
// places that show a fixed message or go on without the failed step. Call it only inside a catch block.
void LogCurrentException(const char* where);

}  // namespace vantoric
