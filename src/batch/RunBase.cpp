/*
 * Holds the state a run shares across its files. Begin points result_ at the caller's result and
 * resets the standing answers. Then, for each file, ConfirmOverwrite, AddError and Step write into
 * that result. End clears the pointer, so these calls belong between Begin and End. Stop only
 * clears the atomic running_ flag, and Step sees that on the next file.
 */
#include "batch/RunBase.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <new>

namespace vantoric {

QString TRunResult::ErrorText() const
{
    QString text;
    // Each error is preceded by a carriage return, so the text starts with one and Message puts it
    // straight after "process:".
    for (const QString& e : Errors)
        text += u'\r' + e;
    return text;
}

QString TRunResult::Message() const
{
    if (!Started)
        return QString();
    if (!Errors.isEmpty())
        return QStringLiteral("There are errors in ") + ActionWord + QStringLiteral(" process:") + ErrorText();
    return ActionWord + QStringLiteral(" finished successfully");
}

bool TRunBase::PrepareDirectory(const QString& directory)
{
    // An empty directory means the files stay beside their sources, so there is nothing to check.
    if (directory.isEmpty() || QFileInfo(directory).isDir())
        return true;
    if (!host_.AskCreateDirectory(QStringLiteral("The specified directory does not exist. Create it?"), directory))
        return false;
    return QDir().mkpath(directory);
}

void TRunBase::Begin(TRunResult& result, int count)
{
    result_ = &result;
    result.Started = true;
    count_ = count;
    // Standing answers from an earlier run must not carry over.
    yesToAll_ = noToAll_ = abort_ = false;
    running_ = true;
    host_.Progress(0, count_);
}

bool TRunBase::ConfirmOverwrite(const QString& path, bool overwrite)
{
    // Cleared on each call so that Aborted() reflects only this file's question.
    abort_ = false;
    // The question is asked only when the file exists, overwriting is off and no Yes to All has
    // been given.
    if (overwrite || yesToAll_ || !QFileInfo::exists(path))
        return true;
    // After No to All, existing files are declined without asking; No and No to All both fall
    // through to Declined.
    if (!noToAll_) {
        switch (
            host_.AskOverwrite(QStringLiteral("File '%1' is existing, overwrite it?").arg(FileNameOf(path)), path)) {
        case TOverwriteAnswer::Yes:
            return true;
        case TOverwriteAnswer::YesToAll:
            yesToAll_ = true;
            return true;
        case TOverwriteAnswer::Cancel:
            abort_ = true;
            return false;
        case TOverwriteAnswer::NoToAll:
            noToAll_ = true;
            break;
        case TOverwriteAnswer::No:
            break;
        }
    }
    result_->Declined << path;
    return false;
}

void TRunBase::AddError(const QString& text)
{
    result_->Errors << text;
}

bool TRunBase::Step()
{
    // Position counts files done and is also the progress position.
    ++result_->Position;
    host_.Progress(result_->Position, count_);
    host_.ProcessEvents();
    if (running_)
        return true;
    // With 10 files and a stop after the 4th, Position is 4 and Stopped is true. A stop during the
    // last file leaves Stopped false.
    result_->Stopped = result_->Position < count_;
    return false;
}

void TRunBase::End()
{
    running_ = false;
    result_ = nullptr;
}

QString WithSeparator(const QString& dir)
{
    // An empty directory stays empty, so prefixing it to a name leaves the name unchanged.
    return dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
}

QString FileNameOf(const QString& path)
{
    // With no separator, lastIndexOf gives -1 and the whole path is returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString CurrentErrorMessage()
{
    try {
        // Rethrows the exception being handled, so this works only inside a catch block. bad_alloc
        // is caught before std::exception because it derives from it.
        throw;
    } catch (const Error& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace vantoric
