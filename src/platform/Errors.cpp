#include "platform/Errors.h"

namespace vantoric {

QString FormatErrorText(const QString& extension)
{
    return QStringLiteral("Cannot load image. Invalid or unexpected %1 image format.").arg(extension);
}

void RaiseFormatError(const QString& extension)
{
    throw EInvalidGraphic(FormatErrorText(extension));
}

}  // namespace vantoric
