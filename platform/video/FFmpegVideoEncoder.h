#pragma once

#include "platform/VideoEncoderBackend.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

// Writes one H.264 QuickTime movie with FFmpeg's libraries (libx264, 4:2:0,
// constant frame rate): the stand-in for the platform's video writer. Frames
// are pictures of exactly the movie's size. The 4:2:0 coder takes only even
// sizes, so a movie of odd width or height is coded one pixel larger with a
// black edge on the right or bottom. Used from one thread at a time.
class FFmpegVideoEncoder : public VideoEncoderBackend {
public:
    // Opens `path` for a movie of width x height at `framesPerSecond`; null,
    // with the reason in `error` when given, when the file or coder cannot be opened.
    static std::unique_ptr<FFmpegVideoEncoder> create(const QString& path, int width, int height, int framesPerSecond,
                                                QString* error);
    ~FFmpegVideoEncoder() override;
    FFmpegVideoEncoder(const FFmpegVideoEncoder&) = delete;
    FFmpegVideoEncoder& operator=(const FFmpegVideoEncoder&) = delete;

    int width() const override;
    int height() const override;
    // Codes the picture (converted to the movie's size when it differs) as the
    // frame shown at index / framesPerSecond seconds; indices must rise.
    [[nodiscard]] bool appendFrame(const QImage& picture, int64_t index) override;
    // Codes what the coder still holds and completes the file; false when
    // anything failed since creation. Further calls return the same answer.
    [[nodiscard]] bool finish() override;

private:
    struct Impl;
    explicit FFmpegVideoEncoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};
