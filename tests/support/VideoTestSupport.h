#pragma once
// AVI files as ffprobe and ffmpeg see them, for the tests of the clip reader, the AVI writer and the
// animation export.

#include "platform/Bytes.h"

#include "support/GraphicTestSupport.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <cstring>
#include <vector>

namespace vantoric::test {

// ffprobe's view of the first video stream (codec_name, width, height, r_frame_rate, pix_fmt,
// nb_read_frames, ...), with the frames it decoded counted.
inline QJsonObject ProbeVideo(const QString& path)
{
    const QByteArray json = RunTool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_frames",
                                                                "-show_streams", "-of", "json", path});
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value("streams").toArray();
    EXPECT_EQ(streams.size(), 1) << json.toStdString();
    return streams.first().toObject();
}

// Every frame ffmpeg decodes from the first video stream, one for each it decodes, as ARGB32 (with
// the alpha channel ffmpeg gives, opaque for streams without one).
inline std::vector<QImage> FfmpegFrames(const QString& path, int width, int height)
{
    const QByteArray raw = RunTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v:0",
                                                              "-fps_mode", "passthrough", "-f", "rawvideo",
                                                              "-pix_fmt", "bgra", "-"});
    std::vector<QImage> frames;
    const qsizetype size = qsizetype(width) * height * 4;
    for (qsizetype at = 0; size > 0 && at + size <= raw.size(); at += size) {
        QImage frame(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.scanLine(y), raw.constData() + at + qsizetype(y) * width * 4, size_t(width) * 4);
        frames.push_back(frame);
    }
    return frames;
}

// The fields of the first "strh" chunk of an AVI file, read from its bytes.
struct StreamHeaderBytes {
    bool found = false;
    QByteArray type, handler;
    uint32_t scale = 0, rate = 0, start = 0, length = 0, suggestedBufferSize = 0;
    QRect frame;  // left, top, right, bottom as stored
};

inline StreamHeaderBytes ReadStreamHeader(const QByteArray& avi)
{
    StreamHeaderBytes h;
    const qsizetype at = avi.indexOf("strh");
    if (at < 0 || at + 8 + 56 > avi.size())
        return h;
    const QByteArray fields = avi.mid(at + 8, 56);  // the view reads from it, so it must stay
    const ByteView b(fields, QStringLiteral("AVI"));
    h.found = true;
    h.type = avi.mid(at + 8, 4);
    h.handler = avi.mid(at + 12, 4);
    h.scale = b.U32LE(20);
    h.rate = b.U32LE(24);
    h.start = b.U32LE(28);
    h.length = b.U32LE(32);
    h.suggestedBufferSize = b.U32LE(36);
    h.frame = QRect(QPoint(int16_t(b.U16LE(48)), int16_t(b.U16LE(50))),
                    QPoint(int16_t(b.U16LE(52)) - 1, int16_t(b.U16LE(54)) - 1));
    return h;
}

}  // namespace vantoric::test
