#include "platform/Graphic.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vantoric {

void TGraphic::Assign(const TGraphic* source)
{
    if (!source)
        AssignError(nullptr);
    source->AssignTo(*this);
}

void TGraphic::AssignTo(TGraphic& target) const
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), target.ClassName()));
}

void TGraphic::AssignError(const TGraphic* source) const
{
    const QString sourceName = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(sourceName, ClassName()));
}

void TGraphic::NotSupported(const char* operation) const
{
    throw EInvalidGraphicOperation(
        QStringLiteral("%1 does not support %2").arg(ClassName(), QString::fromLatin1(operation)));
}

void TGraphic::SetTransparent(bool) { NotSupported("SetTransparent"); }
void TGraphic::SetWidth(int) { NotSupported("SetWidth"); }
void TGraphic::SetHeight(int) { NotSupported("SetHeight"); }
void TGraphic::SetFrameIndex(int index)
{
    if (index != 0)
        NotSupported("SetFrameIndex");
}
void TGraphic::LoadFromStream(QIODevice&) { NotSupported("LoadFromStream"); }
void TGraphic::SaveToStream(QIODevice&) const { NotSupported("SaveToStream"); }

void TGraphic::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const QString& fileName) const
{
    // Written under a temporary name beside the target and renamed into place, so a failed save
    // leaves any earlier file untouched. Unlike QSaveFile this does not wait for the disk to take
    // the data (fsync): for a large picture that wait is most of the save, and the tools people use
    // instead do not make it either.
    const QFileInfo target(fileName);
    QTemporaryFile file(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    SaveToStream(file);  // on an exception the temporary file is removed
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

void TGraphic::Changed()
{
    if (onChange_)
        onChange_(*this);
}

void TGraphic::Progress(ProgressStage stage, int percent, const QRect& rect)
{
    if (onProgress_)
        onProgress_(*this, stage, percent, rect);
}

}  // namespace vantoric
