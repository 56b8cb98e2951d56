/*
 * Builds the fixed format-error text and raises it as EInvalidGraphic. LogCurrentException
 * rethrows the exception in flight to log a std::exception's what() after `where`, or a generic
 * note for any other type.
 */
#include "platform/Errors.h"

#include <QtGlobal>

#include <exception>

namespace vantoric {

QString FormatErrorText(const QString& extension)
{
    return QStringLiteral("Cannot load image. Invalid or unexpected %1 image format.").arg(extension);
}

void RaiseFormatError(const QString& extension)
{
    throw EInvalidGraphic(FormatErrorText(extension));
}

void LogCurrentException(const char* where)
{
    try {
        throw;
    } catch (const std::exception& e) {
        qWarning("%s: %s", where, e.what());
    } catch (...) {
        qWarning("%s: an exception of unknown type", where);
    }
}

}  // namespace vantoric
