// The video module's one exported symbol: the table through which the
// program's VideoEncoder and VideoDecoder reach the FFmpeg reader and writer.
#include "platform/VideoModule.h"
#include "platform/video/FFmpegVideoDecoder.h"
#include "platform/video/FFmpegVideoEncoder.h"

namespace {

std::unique_ptr<VideoEncoderBackend> createEncoder(const QString& path, int width, int height, int framesPerSecond,
                                                   QString* error) {
    return FFmpegVideoEncoder::create(path, width, height, framesPerSecond, error);
}

std::unique_ptr<VideoDecoderBackend> openDecoder(const QString& path, QString* error) {
    return FFmpegVideoDecoder::open(path, error);
}

const VideoModule::Entry entry{VideoModule::EntryVersion, &createEncoder, &openDecoder};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VideoModule::Entry* morvessan_video_module_entry() {
    return &entry;
}
