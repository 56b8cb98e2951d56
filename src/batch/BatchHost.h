#pragma once
// What the batch run and the album run ask of the person around them, and how they report progress.
// The batch dialog answers with message boxes and a progress bar; the command line and the tests answer
// without a window.

#include <QString>

namespace vantoric {

// The buttons of the overwrite question.
enum class TOverwriteAnswer { Yes, No, Cancel, NoToAll, YesToAll };

// The buttons of the duplicate question "... has already been in the list, skip it?": Yes skips this
// file, Yes to All skips this one and every further duplicate of the same addition, Abort ends it.
enum class TDuplicateAnswer { Yes, Abort, YesToAll };

class TBatchHost {
public:
    virtual ~TBatchHost() = default;

    // "The specified directory does not exist. Create it?" with Yes and No; true for Yes.
    virtual bool AskCreateDirectory(const QString& message, const QString& directory) = 0;
    // "File '<name>' is existing, overwrite it?" about the file at path.
    virtual TOverwriteAnswer AskOverwrite(const QString& message, const QString& path) = 0;
    // "File '<name>' has already been in the list, skip it?" about path.
    virtual TDuplicateAnswer AskDuplicate(const QString& message, const QString& path) = 0;

    // position of maximum files are done: 0 when the run starts, then once after each file, in list order.
    virtual void Progress(int position, int maximum)
    {
        (void)position;
        (void)maximum;
    }
    // Called after each file's progress step, and now and then while a conversion on another thread is
    // awaited: the dialog lets pending window events run here, and its stop button calls Stop() on the run.
    virtual void ProcessEvents() {}
};

}  // namespace vantoric
