#pragma once
// What the batch run and the album run share: the output directory check, the overwrite question
// with its Yes to All and No to All, the stop flag, the progress steps, the collected errors and the
// final message.

#include "batch/BatchHost.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace vantoric {

// The caption of the final message box.
inline constexpr const char* kFinalMessageCaption = "System Information";

struct TRunResult {
    QString ActionWord;        // "Convert", "Rename", "Convert && Rename" or "Making Album"
    bool Started = false;      // false: the output directory was missing and not created
    bool Aborted = false;      // Cancel in an overwrite question ended the run
    bool Stopped = false;      // Stop() ended the run before the end of the list
    int Position = 0;          // files done: the progress position at the end
    QStringList Errors;        // the collected texts, in list order
    QStringList Declined;      // existing files kept by a No or No to All (or the host's standing answer)

    // Every error after a carriage return, as the final message holds them.
    QString ErrorText() const;
    // "There are errors in <word> process:" and the error text, or "<word> finished successfully";
    // empty when the run did not start.
    QString Message() const;
};

class TRunBase {
public:
    explicit TRunBase(TBatchHost& host) : host_(host) {}
    TRunBase(const TRunBase&) = delete;
    TRunBase& operator=(const TRunBase&) = delete;

    // The start button pressed while running: the run ends after the file in hand. Safe from any thread.
    void Stop() { running_ = false; }
    bool Running() const { return running_; }

protected:
    // The directory check before a run: a directory that is not there is created with its missing
    // parents when the host says Yes. False when the run must not start.
    bool PrepareDirectory(const QString& directory);
    // Resets the answers and errors and reports progress 0 of count.
    void Begin(TRunResult& result, int count);
    // Whether path may be written: it is not there, overwriting is on, or the host's answer (or an
    // earlier Yes to All / No to All) says so. Cancel sets Aborted() and returns false.
    bool ConfirmOverwrite(const QString& path, bool overwrite);
    bool Aborted() const { return abort_; }
    void AddError(const QString& text);
    // One progress step and the host's events; false when the run has been stopped.
    bool Step();
    void End();

    TBatchHost& host_;

private:
    TRunResult* result_ = nullptr;
    std::atomic<bool> running_{false};
    int count_ = 0;
    bool yesToAll_ = false;
    bool noToAll_ = false;
    bool abort_ = false;
};

// dir with one trailing separator ("" stays "").
QString WithSeparator(const QString& dir);
// The part of path after its last separator.
QString FileNameOf(const QString& path);
// The message of an exception from a load or a save.
QString CurrentErrorMessage();

}  // namespace vantoric
