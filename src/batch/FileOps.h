#pragma once
// The file operations of the batch run and the album: same-file checks by file identity, and copy,
// move and delete that never lose the source. Failures come back as the system's text.

#include <QString>

namespace vantoric {

// Whether a and b name one file: the same device and inode when both exist (so a symbolic link, a
// hard link or another spelling of the folder counts as the same file), otherwise the same absolute,
// normalised path.
bool SameFile(const QString& a, const QString& b);

// Copies source to target, replacing target. The bytes go to a temporary file beside target that is
// renamed over it when complete, so a failure leaves an existing target as it was. Returns false with
// the system's text in error.
bool CopyFileReplacing(const QString& source, const QString& target, QString& error);

// Moves source to target, replacing target: a rename, or across file systems a copy as above, after
// which the source is deleted. A failed copy leaves the source in place.
bool MoveFileReplacing(const QString& source, const QString& target, QString& error);

// Deletes path; false with the system's text in error.
bool DeleteFile(const QString& path, QString& error);

}  // namespace vantoric
