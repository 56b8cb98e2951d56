/*
 * Turns a load exception into one sentence by testing in a fixed order: an unreadable file, the
 * two password refusals, an empty file, an unknown extension, a size-limit message, then damaged
 * content.
 */
#include "app/LoadFailure.h"

#include "platform/Errors.h"
#include "platform/Picture.h"

#include <QFileInfo>

namespace vantoric {

QString LoadFailureReason(const QString& path, const std::exception& error)
{
    const QString message = QString::fromUtf8(error.what());
    const QFileInfo info(path);
    // An EFileError, or a path that is not a readable file, wins over whatever the message says.
    if (dynamic_cast<const EFileError*>(&error) || !info.isFile() || !info.isReadable())
        return QStringLiteral("The file cannot be read.");
    // The encrypted container's two refusals: declined at the first request, declined after a wrong one.
    if (message == QLatin1String("Password required"))
        return QStringLiteral("Cancelled: no password was given.");
    if (message == QLatin1String("Password confirmation failed"))
        return QStringLiteral("The password was wrong.");
    if (info.size() == 0)
        return QStringLiteral("The file is empty.");
    // Shown in upper case in the sentences below.
    const QString extension = FileExtension(path).toUpper();
    if (message.startsWith(QLatin1String("Unknown picture file extension")))
        return extension.isEmpty() ? QStringLiteral("The file name has no extension that names a picture type.")
                                   : QStringLiteral("The program does not read .%1 files.").arg(extension);
    if (message.contains(QLatin1String("megapixels")))
        return message.mid(message.indexOf(QLatin1String("The ")));
    QString reason = QStringLiteral("The file is damaged or is not a %1 picture.").arg(extension);
    // The reader's message is appended unless it is an EInvalidGraphic starting "Cannot load
    // image.", which says no more than the sentence itself.
    if (!dynamic_cast<const EInvalidGraphic*>(&error) || !message.startsWith(QLatin1String("Cannot load image.")))
        reason += QStringLiteral(" (%1)").arg(message);
    return reason;
}

}  // namespace vantoric
