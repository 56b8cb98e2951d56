#pragma once
// libjpeg's compressor fed rows as they come, writing the file through a sink: the encoder TJpegGraphic
// saves with, kept free of Qt so that vantoric-cli can convert a raw map to JPEG before it loads Qt
// (cli/QuickConvert.h).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantoric::jpeg {

// What a JPEG is written with; the values given are those of a writer nobody has set.
struct EncoderSettings {
    int quality = 80;  // 1 to 100
    bool progressive = false;
    bool optimizeHuffman = false;
    // Written as dots per inch when either is set (the other taking its value), else as the JFIF
    // default of square pixels without a resolution.
    uint16_t xDpi = 0, yDpi = 0;
};

// Takes the next bytes of the file; false when they could not be written.
using ByteSink = bool (*)(void* context, const uint8_t* data, size_t size);

// Start writes the start of the file; Write takes the next rows top down, as blue-green-red or
// red-green-blue triples or as greys; Finish ends the file. The data goes to the sink in blocks of
// 64 KB. Each returns false on a failure, after which the encoder is done: SinkRefused tells a
// refused write from an error of libjpeg's.
class RowEncoder {
public:
    enum class Samples { Bgr, Rgb, Grey };
    RowEncoder(ByteSink sink, void* context);
    ~RowEncoder();
    RowEncoder(const RowEncoder&) = delete;
    RowEncoder& operator=(const RowEncoder&) = delete;

    bool Start(int width, int height, Samples samples, const EncoderSettings& settings);
    bool Write(uint8_t* const* rows, int count);
    bool Finish();

    bool SinkRefused() const;

    struct State;  // libjpeg's, opaque here

private:
    std::unique_ptr<State> s_;
};

}  // namespace vantoric::jpeg
