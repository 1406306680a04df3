#pragma once

#include <QImage>

#include <cstdint>

// What `VideoEncoder` asks of the movie writer in the video module: the
// module's writer implements it, the program calls it through this table of
// virtual functions only, so that the program itself never links the video
// libraries. See `VideoEncoder` for what each call does.
class VideoEncoderBackend {
public:
    virtual ~VideoEncoderBackend() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    [[nodiscard]] virtual bool appendFrame(const QImage& picture, int64_t index) = 0;
    [[nodiscard]] virtual bool finish() = 0;
};
