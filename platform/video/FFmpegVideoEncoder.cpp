/*
 * Writes pictures as an H.264 movie in a mov file. `create` prepares the container, codec,
 * reusable frame and colour converter and writes the header. `appendFrame` brings a picture to the
 * coded size, converts it to YUV and hands it to `encode`, which writes whatever packets are
 * ready. `finish` flushes the codec, writes the trailer and closes the file. An encoding error
 * sets `failed`, after which further frames are refused and `finish` reports false.
 */
#include "platform/video/FFmpegVideoEncoder.h"

#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <optional>

struct FFmpegVideoEncoder::Impl {
    // The size asked for; the codec's own may be one larger in either direction.
    int width = 0;
    int height = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    bool headerWritten = false;
    bool failed = false;
    // Empty until `finish` has run, then its result. Testing the optional itself asks whether it
    // ran, not whether it succeeded.
    std::optional<bool> finished;

    ~Impl() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // Freeing the context does not close the file. After `finish` the pointer is null
            // already, because avio_closep clears it.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (null flushes) and writes every packet the coder gives back.
    bool encode(const AVFrame* input) {
        if (avcodec_send_frame(codec, input) < 0) return false;
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            // EAGAIN means the codec wants another frame first, the end code that a flush is
            // complete; neither is an error.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return false;
            // The codec counts in frames, the stream in a time base the muxer may have changed. At
            // 30 frames per second, frame 45 becomes 900 in a stream of 1/600 second units, both
            // 1.5 seconds.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves it blank, so it can be filled again without
            // an unref.
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

namespace {

QString describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

FFmpegVideoEncoder::FFmpegVideoEncoder(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

FFmpegVideoEncoder::~FFmpegVideoEncoder() {
    // A movie never finished is still closed as well as it can be.
    if (d_ && !d_->finished) (void)finish();
}

std::unique_ptr<FFmpegVideoEncoder> FFmpegVideoEncoder::create(const QString& path, int width, int height, int framesPerSecond,
                                                   QString* error) {
    if (width <= 0 || height <= 0 || framesPerSecond <= 0) {
        fail(error, QStringLiteral("invalid movie size %1 x %2").arg(width).arg(height));
        return nullptr;
    }
    // The library's progress chatter stays out of the program's output.
    av_log_set_level(AV_LOG_ERROR);
    auto d = std::make_unique<Impl>();
    d->width = width;
    d->height = height;
    const QByteArray file = path.toUtf8();
    int status = avformat_alloc_output_context2(&d->format, nullptr, "mov", file.constData());
    if (status < 0 || !d->format) {
        fail(error, describe(status));
        return nullptr;
    }
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) {
        fail(error, QStringLiteral("no H.264 encoder"));
        return nullptr;
    }
    d->stream = avformat_new_stream(d->format, nullptr);
    d->codec = avcodec_alloc_context3(h264);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->stream || !d->codec || !d->frame || !d->packet) {
        fail(error, QStringLiteral("out of memory"));
        return nullptr;
    }
    // 4:2:0 needs even sides: odd ones get one more column or row.
    const int codedWidth = (width + 1) & ~1;
    const int codedHeight = (height + 1) & ~1;
    d->codec->width = codedWidth;
    d->codec->height = codedHeight;
    d->codec->pix_fmt = AV_PIX_FMT_YUV420P;
    d->codec->time_base = AVRational{1, framesPerSecond};
    d->codec->framerate = AVRational{framesPerSecond, 1};
    // These only label the stream. They match what swscale produces by default, BT.601 in limited
    // range, so changing them alone would make players show wrong colours.
    d->codec->color_range = AVCOL_RANGE_MPEG;
    d->codec->colorspace = AVCOL_SPC_SMPTE170M;
    d->codec->color_primaries = AVCOL_PRI_SMPTE170M;
    d->codec->color_trc = AVCOL_TRC_SMPTE170M;
    // Such containers keep the codec's parameter sets in their header; the flag has to be set
    // before the codec is opened.
    if (d->format->oformat->flags & AVFMT_GLOBALHEADER) d->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    (void)av_opt_set(d->codec->priv_data, "preset", "veryfast", 0);
    (void)av_opt_set(d->codec->priv_data, "crf", "18", 0);
    status = avcodec_open2(d->codec, h264, nullptr);
    if (status < 0) {
        fail(error, describe(status));
        return nullptr;
    }
    d->stream->time_base = d->codec->time_base;
    d->stream->avg_frame_rate = d->codec->framerate;
    // Copied after avcodec_open2, which is what fills in the codec's extra data for the header.
    if (avcodec_parameters_from_context(d->stream->codecpar, d->codec) < 0) {
        fail(error, QStringLiteral("codec parameters"));
        return nullptr;
    }
    d->frame->format = AV_PIX_FMT_YUV420P;
    d->frame->width = codedWidth;
    d->frame->height = codedHeight;
    // Allocates by the format and size set just above. Each later step runs only if the one before
    // succeeded, so the output file is not touched until codec and frame are ready.
    status = av_frame_get_buffer(d->frame, 0);
    if (status >= 0) status = avio_open(&d->format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (status >= 0) status = avformat_write_header(d->format, nullptr);
    if (status < 0) {
        fail(error, describe(status));
        return nullptr;
    }
    d->headerWritten = true;
    // Equal sizes on both sides: this converts colours only, so `appendFrame` must supply pictures
    // of exactly the coded size.
    d->scaler = sws_getContext(codedWidth, codedHeight, AV_PIX_FMT_BGRA, codedWidth, codedHeight, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d->scaler) {
        fail(error, QStringLiteral("colour conversion"));
        return nullptr;
    }
    return std::unique_ptr<FFmpegVideoEncoder>(new FFmpegVideoEncoder(std::move(d)));
}

int FFmpegVideoEncoder::width() const { return d_->width; }

int FFmpegVideoEncoder::height() const { return d_->height; }

bool FFmpegVideoEncoder::appendFrame(const QImage& picture, int64_t index) {
    if (d_->finished || d_->failed || picture.isNull()) return false;
    const int codedWidth = d_->codec->width;
    const int codedHeight = d_->codec->height;
    QImage source = picture.convertToFormat(QImage::Format_RGB32);
    // The picture is scaled to the size asked for, and an added column or row stays black: for a
    // width of 101, column 101 of the 102 (from 0).
    if (source.width() != codedWidth || source.height() != codedHeight) {
        QImage coded(codedWidth, codedHeight, QImage::Format_RGB32);
        coded.fill(Qt::black);
        QPainter painter(&coded);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, d_->width, d_->height), source);
        // Painting has to end before the image is moved away.
        painter.end();
        source = std::move(coded);
    }
    // The codec may still hold a reference to the last frame's buffers; this gives the frame its
    // own ones before they are overwritten.
    if (av_frame_make_writable(d_->frame) < 0) {
        d_->failed = true;
        return false;
    }
    // Format_RGB32 is B, G, R, 0xff in memory on little-endian machines.
    const uint8_t* planes[1] = {source.constBits()};
    const int strides[1] = {static_cast<int>(source.bytesPerLine())};
    sws_scale(d_->scaler, planes, strides, 0, codedHeight, d_->frame->data, d_->frame->linesize);
    // Counted in units of the codec's time base, one frame each.
    d_->frame->pts = index;
    if (!d_->encode(d_->frame)) d_->failed = true;
    return !d_->failed;
}

bool FFmpegVideoEncoder::finish() {
    if (d_->finished) return *d_->finished;
    // After a failure the codec is not flushed, but the trailer is still written and the file
    // closed.
    bool success = !d_->failed && d_->encode(nullptr);
    if (d_->headerWritten && av_write_trailer(d_->format) < 0) success = false;
    if (d_->format->pb && avio_closep(&d_->format->pb) < 0) success = false;
    d_->finished = success;
    return success;
}
