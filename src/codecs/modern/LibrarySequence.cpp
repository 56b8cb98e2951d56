/*
 * Holds the parts that the library sequences share. The writer turns the shown frame into RGBA,
 * hands it to the subclass's Encode, and writes the result. The reader's frame loop reports its
 * progress per frame, converts its colours, and stores the frames along with the profile.
 */
#include "codecs/modern/LibrarySequence.h"

#include "codecs/modern/ModernSupport.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <algorithm>
#include <utility>

namespace vantoric {

// The quality is clamped, so a default of 150 would become 100.
TLibrarySequence::TLibrarySequence(QString formatLabel, int defaultQuality)
    : formatLabel_(std::move(formatLabel)), quality_(std::clamp(defaultQuality, 0, 100))
{
}

void TLibrarySequence::SetQuality(int quality)
{
    quality_ = std::clamp(quality, 0, 100);
}

void TLibrarySequence::SaveToStream(QIODevice& stream) const
{
    if (Empty())
        throw EInvalidGraphicOperation(QStringLiteral("Cannot save an empty picture"));
    // This raises for a raster that is not 24-bit, before Encode is called.
    std::vector<uint8_t> rgba = RgbaOf(*this);
    const QByteArray out = Encode(rgba);
    // A partial write counts as a failure.
    if (stream.write(out) != out.size())
        throw EFileError(QStringLiteral("Cannot write the %1 picture").arg(formatLabel_));
}

void TLibrarySequence::AddFrame(std::vector<TSequenceFrame>& frames, TSequenceFrame frame, int count)
{
    frames.push_back(std::move(frame));
    // For example, frame 3 of 12 reports 25. A count of 0 is treated as 1.
    Progress(ProgressStage::Running, int(int64_t(frames.size()) * 100 / std::max(1, count)));
}

void TLibrarySequence::EndFrames(std::vector<TSequenceFrame> frames, const QByteArray& icc)
{
    // The colours are converted before SetFrames, so the first frame it shows already has them.
    ConvertFramesToSrgb(frames, icc);
    SetFrames(std::move(frames));
    SetPhotoMetadata({{}, icc, 0});
    Progress(ProgressStage::Ending, 100);
}

}  // namespace vantoric
