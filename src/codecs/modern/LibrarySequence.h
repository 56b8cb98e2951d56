#pragma once
// TLibrarySequence: what the WebP and AVIF pictures share around their libraries, so that each keeps
// only its library's own calls. The reader's frame loop reports its progress frame by frame and ends
// the same way (the colours from the embedded profile to sRGB, the frames kept, the profile kept as
// the photo metadata); the writer takes the same options (a quality, lossless or not), hands the
// frame shown to the library's encoder as RGBA rows and writes what it gives.

#include "codecs/modern/FrameSequence.h"
#include "graphics/PictureOption.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

namespace vantoric {

class TLibrarySequence : public TFrameSequence {
public:
    // 0 to 100 (clamped); what it means is the format's (see its class).
    int Quality() const { return quality_; }
    void SetQuality(int quality);
    bool Lossless() const { return lossless_; }
    void SetLossless(bool lossless) { lossless_ = lossless; }

    // Raises for an empty picture and for one that is not true colour; otherwise the frame shown,
    // encoded by Encode, is written to the stream.
    void SaveToStream(QIODevice& stream) const final;

protected:
    // formatLabel names the format in the writer's messages ("WebP").
    TLibrarySequence(QString formatLabel, int defaultQuality);

    // The library's encoder: the frame shown as 8-bit RGBA rows without padding (Width() x Height())
    // to the file's bytes. Raises Error with the library's reason when it cannot encode.
    virtual QByteArray Encode(std::vector<uint8_t>& rgba) const = 0;

    // The reader's loop, frame by frame: starts the progress before the first frame, keeps each
    // decoded frame with the progress over `count` frames, and ends the load with the frames and the
    // file's ICC profile (empty without one).
    void StartFrames() { Progress(ProgressStage::Starting, 0); }
    void AddFrame(std::vector<TSequenceFrame>& frames, TSequenceFrame frame, int count);
    void EndFrames(std::vector<TSequenceFrame> frames, const QByteArray& icc);

private:
    QString formatLabel_;
    int quality_;
    bool lossless_ = false;
};

// The option binding of such a writer in its WriterInfo: the quality and lossless fields of its format.
template <auto Quality, auto Lossless>
void SetLibraryWriterOptions(TGraphic& writer, const TPictureOption& options)
{
    auto& sequence = static_cast<TLibrarySequence&>(writer);
    sequence.SetQuality(options.*Quality);
    sequence.SetLossless(options.*Lossless);
}

}  // namespace vantoric
