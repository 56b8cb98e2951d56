/*
 * Same-file checks, and copy, move and delete of single files with POSIX calls, each failure
 * returned as text in error. A move first tries a plain rename. Only when source and target are on
 * different file systems does it copy through a QSaveFile and then unlink the source, so a failed
 * copy never touches the source.
 */
#include "batch/FileOps.h"

#include "platform/Utils.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace vantoric {

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa{}, sb{};
    // Identity counts only when both paths can be stat'ed; if either is missing, the names from
    // LongPathName are compared instead.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return LongPathName(a) == LongPathName(b);
}

bool CopyFileReplacing(const QString& source, const QString& target, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    // One 1 MiB buffer serves every read; it stays uninitialised because each write uses only the
    // n bytes just read into it.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            error = in.errorString();
            // Cancelling drops the temporary file, so an existing target stays as it was after a
            // read error.
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            break;  // commit reports the write error
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}

bool MoveFileReplacing(const QString& source, const QString& target, QString& error)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // EXDEV means the two paths are on different file systems, which a rename cannot bridge; any
    // other failure is final.
    if (errno != EXDEV) {
        error = LastErrorMessage();
        return false;
    }
    // The && order means the source is deleted only after the copy has been committed.
    return CopyFileReplacing(source, target, error) && DeleteFile(source, error);
}

bool DeleteFile(const QString& path, QString& error)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    error = LastErrorMessage();
    return false;
}

}  // namespace vantoric
