#include "platform/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

namespace vantoric {

QString BaseName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot > slash ? dot : path.size();
    return path.mid(slash + 1, end - slash - 1);
}

QString LongPathName(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString MakeTempFileName(const QString& prefix, const QString& extension)
{
    QString suffix = extension.trimmed();
    if (!suffix.isEmpty() && !suffix.startsWith(QLatin1Char('.')))
        suffix.prepend(QLatin1Char('.'));
    const QDir dir(QDir::tempPath());
    for (;;) {
        const quint64 random = QRandomGenerator::system()->generate64();
        const QString name = dir.filePath(prefix + QString::number(random, 36) + suffix);
        // A dangling symbolic link counts as taken too.
        const QFileInfo info(name);
        if (!info.exists() && !info.isSymLink())
            return name;
    }
}

namespace {
// glibc offers the GNU strerror_r (returns the text) or the XSI one (fills the buffer), depending on
// the feature macros; these take whichever this build sees.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* ErrorText(const char* result, const char*)
{
    return result;
}
}  // namespace

QString SysErrorMessage(int errorCode)
{
    char buffer[512] = {};
    const char* text = ErrorText(strerror_r(errorCode, buffer, sizeof buffer), buffer);
    if (!text || !*text)
        return QStringLiteral("Unknown error %1").arg(errorCode);
    return QString::fromLocal8Bit(text);
}

QString LastErrorMessage()
{
    return SysErrorMessage(errno);
}

}  // namespace vantoric
