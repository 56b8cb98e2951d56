#pragma once
// The batch run: every file of a list converted to one target format, renamed by the naming rules, or
// both, beside its source or into another directory, or only simulated. Headless: questions and
// progress go through TBatchHost.

#include "batch/NamingRules.h"
#include "batch/RunBase.h"
#include "graphics/PictureOption.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantoric {

enum class TBatchAction { Convert, Rename, ConvertAndRename };

// "Convert", "Rename" or "Convert && Rename": the start button's and the final message's word.
QString BatchActionWord(TBatchAction action);

// A target type of the batch run. The first six are the option kinds 1 to 6 (okJpeg ... okCif).
struct TBatchTargetType {
    QString Name;       // "JPEG images(*.JPG)"
    QString Extension;  // ".JPG": the mask's extension, upper case, with its dot
};
// The 13 target types in the order of the type box.
const std::vector<TBatchTargetType>& BatchTargetTypes();
// The type box's filter text: "JPEG images(*.JPG)|*.JPG|...".
QString BatchTargetFilter();
// The position of the type whose extension is ext ("jpg", ".JPG", any case); -1 for none.
int BatchTargetTypeOf(const QString& ext);

struct TBatchSettings {
    TBatchAction Action = TBatchAction::Convert;
    int TargetType = 0;                        // position in BatchTargetTypes()
    TPictureOption Options = DefaultPictureOption;
    TNamingRules Naming;                       // the page showing decides (Naming.Renumber)
    QString OutputDir;                         // "As following:"; empty: "Same as the source file"
    bool Overwrite = false;                    // "Overwrite existing file"
    bool DeleteSource = false;                 // "Delete source file"
    bool Simulate = false;                     // "Simulate actions only"
    QRgb Background = 0;                       // the viewer's background colour setting
    // Conversions (load and save) running at once on threads of their own. Questions, progress,
    // errors and deletions stay on the calling thread, in list order. 1 converts on the calling thread.
    int Workers = 1;
};

struct TSimulatedName {
    QString Source;
    QString Target;
};

struct TBatchResult : TRunResult {
    QList<TSimulatedName> Simulation;          // with Simulate: every file's new path, in list order
    // The file names of the new paths: the simulation list.
    QStringList SimulationNames() const;
};

class TBatchRun : public TRunBase {
public:
    using TRunBase::TRunBase;

    // Runs over paths in their order (a path's position is the index of the naming rules).
    TBatchResult Run(const QStringList& paths, const TBatchSettings& settings);

    // The new path of source at position index: the target extension and the naming rules as the
    // action asks, then the output directory.
    static QString NewPath(const TBatchSettings& settings, const QString& source, int index);
};

}  // namespace vantoric
