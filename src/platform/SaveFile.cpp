#include "platform/SaveFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vantoric {

void WriteFileReplacing(const QString& fileName, const std::function<void(QIODevice&)>& write)
{
    // Written under a temporary name beside the target and renamed into place, so a failed save
    // leaves any earlier file untouched. Unlike QSaveFile this does not wait for the disk to take
    // the data (fsync): for a large picture that wait is most of the save, and the tools people use
    // instead do not make it either.
    const QFileInfo target(fileName);
    QTemporaryFile file(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    write(file);  // on an exception the temporary file is removed
    // The permissions of the file replaced, or those a new file gets.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                     QFile::ReadOther | QFile::WriteOther;
    if (target.exists()) {
        permissions = target.permissions();
    } else {
        // The process's umask, as the kernel reports it (setting it to read it back would race with
        // other threads creating files).
        static const unsigned mask = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly))
                for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
                    if (line.startsWith("Umask:"))
                        return line.mid(6).trimmed().toUInt(nullptr, 8);
            return 022u;
        }();
        if (mask & S_IWGRP) permissions &= ~QFile::WriteGroup;
        if (mask & S_IRGRP) permissions &= ~QFile::ReadGroup;
        if (mask & S_IWOTH) permissions &= ~QFile::WriteOther;
        if (mask & S_IROTH) permissions &= ~QFile::ReadOther;
    }
    file.setPermissions(permissions);
    if (!file.flush())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    file.setAutoRemove(false);
}

}  // namespace vantoric
