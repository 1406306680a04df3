#pragma once

#include "platform/VideoDecoderBackend.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

// Reads the first video track of a movie with FFmpeg's libraries, frame by
// frame in presentation order: the stand-in for the platform's movie reader.
// Frames come out as opaque pictures (Format_RGB32) scaled by libswscale to
// the size asked for. A movie whose data breaks off mid-way gives the frames
// before the damage and then reports the failure. Movies come inside documents
// from elsewhere: no single block FFmpeg takes for one may exceed 64 MiB (a
// bound FFmpeg keeps for the whole program), so that the tables a damaged
// movie claims are refused, not allocated.
// Used from one thread at a time.
class FFmpegVideoDecoder : public VideoDecoderBackend {
public:
    // Opens `path`; null, with the reason in `error` when given, when the file
    // cannot be read or holds no decodable video track.
    static std::unique_ptr<FFmpegVideoDecoder> open(const QString& path, QString* error);
    ~FFmpegVideoDecoder() override;
    FFmpegVideoDecoder(const FFmpegVideoDecoder&) = delete;
    FFmpegVideoDecoder& operator=(const FFmpegVideoDecoder&) = delete;

    // The track's natural size, as stored (a movie coded larger keeps its coded size).
    int width() const override;
    int height() const override;
    // The nominal frame rate, 0 when the file does not say.
    double framesPerSecond() const override;
    // The track's length in seconds (its time scale's units as `durationValue`
    // over `timeScale`); the container's when the track does not say.
    double duration() const override;
    int64_t durationValue() const override;
    int64_t timeScale() const override;

    // Decodes the next frame as a picture of width x height (the natural size
    // when either is 0 or less) and its presentation time in seconds from the
    // track's start. False at the end of the track or on damage; `failed` tells which.
    [[nodiscard]] bool readFrame(QImage* picture, double* time, int width = 0, int height = 0) override;
    // Moves on to the last frame shown at `time` (seconds from the track's
    // start), passing the frames before it without converting them; false
    // while no frame has started by then. The frame stays current (and the
    // track's last frame is held) until a later call moves past it.
    [[nodiscard]] bool advanceTo(double time) override;
    // The current frame's presentation time.
    double currentTime() const override;
    // The current frame as a picture of width x height (natural size for 0);
    // null without a current frame.
    QImage currentPicture(int width = 0, int height = 0) override;
    bool failed() const override;
    const QString& errorString() const override;

private:
    struct Impl;
    explicit FFmpegVideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};
