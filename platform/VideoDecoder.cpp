/*
 * Opens a movie through the video module and passes each question about it on to the reader that
 * the module made. `open` fetches the module's function table, has it open the path and wraps the
 * reader it gets back. From then on the methods are plain calls on that reader, so the playing
 * position and the failure state live there and nowhere in this wrapper.
 */
#include "platform/VideoDecoder.h"

#include "platform/VideoModule.h"

struct VideoDecoder::Impl {
    std::unique_ptr<VideoDecoderBackend> backend;
};

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

// Defaulted here, where `Impl` is complete, because deleting it through the unique_ptr needs its
// full definition.
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const QString& path, QString* error) {
    const VideoModule::Entry* module = VideoModule::entry(error);
    if (!module) return nullptr;
    auto backend = module->openDecoder(path, error);
    // Without a backend no object is made, so the calls below can use it unchecked.
    if (!backend) return nullptr;
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::make_unique<Impl>(Impl{std::move(backend)})));
}

int VideoDecoder::width() const { return d_->backend->width(); }

int VideoDecoder::height() const { return d_->backend->height(); }

double VideoDecoder::framesPerSecond() const { return d_->backend->framesPerSecond(); }

double VideoDecoder::duration() const { return d_->backend->duration(); }

int64_t VideoDecoder::durationValue() const { return d_->backend->durationValue(); }

int64_t VideoDecoder::timeScale() const { return d_->backend->timeScale(); }

bool VideoDecoder::readFrame(QImage* picture, double* time, int width, int height) {
    return d_->backend->readFrame(picture, time, width, height);
}

bool VideoDecoder::advanceTo(double time) { return d_->backend->advanceTo(time); }

double VideoDecoder::currentTime() const { return d_->backend->currentTime(); }

QImage VideoDecoder::currentPicture(int width, int height) { return d_->backend->currentPicture(width, height); }

bool VideoDecoder::failed() const { return d_->backend->failed(); }

const QString& VideoDecoder::errorString() const { return d_->backend->errorString(); }
