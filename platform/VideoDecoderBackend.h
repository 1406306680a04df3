#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

// What `VideoDecoder` asks of the movie reader in the video module, called
// through this table of virtual functions only (see `VideoEncoderBackend`).
// See `VideoDecoder` for what each call does.
class VideoDecoderBackend {
public:
    virtual ~VideoDecoderBackend() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual double framesPerSecond() const = 0;
    virtual double duration() const = 0;
    virtual int64_t durationValue() const = 0;
    virtual int64_t timeScale() const = 0;
    [[nodiscard]] virtual bool readFrame(QImage* picture, double* time, int width, int height) = 0;
    [[nodiscard]] virtual bool advanceTo(double time) = 0;
    virtual double currentTime() const = 0;
    virtual QImage currentPicture(int width, int height) = 0;
    virtual bool failed() const = 0;
    virtual const QString& errorString() const = 0;
};
