/*
 * Writes a movie through the video module: `create` has the module's table make a writer for the
 * path and wraps it, and the other methods pass their calls straight to that writer, which keeps
 * all the state.
 */
#include "platform/VideoEncoder.h"

#include "platform/VideoModule.h"

struct VideoEncoder::Impl {
    std::unique_ptr<VideoEncoderBackend> backend;
};

VideoEncoder::VideoEncoder(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

VideoEncoder::~VideoEncoder() = default;

std::unique_ptr<VideoEncoder> VideoEncoder::create(const QString& path, int width, int height, int framesPerSecond,
                                                   QString* error) {
    const VideoModule::Entry* module = VideoModule::entry(error);
    if (!module) return nullptr;
    auto backend = module->createEncoder(path, width, height, framesPerSecond, error);
    // No encoder exists without a backend, which is why the forwarding calls below do not test for
    // one.
    if (!backend) return nullptr;
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::make_unique<Impl>(Impl{std::move(backend)})));
}

int VideoEncoder::width() const { return d_->backend->width(); }

int VideoEncoder::height() const { return d_->backend->height(); }

bool VideoEncoder::appendFrame(const QImage& picture, int64_t index) { return d_->backend->appendFrame(picture, index); }

bool VideoEncoder::finish() { return d_->backend->finish(); }
