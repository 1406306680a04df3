/*
 * Decodes a movie's video track, holding one frame ready beyond the one shown. `open` sets up the
 * demuxer, codec and buffers; `decode` then feeds packets to the codec until a frame comes out,
 * `peek` keeps that frame waiting with its time, and `take` makes it the current one. `readFrame`
 * takes one frame a call, `advanceTo` as many as the wanted time has passed. Movement is forward
 * only. The end and a failure both set `ended`; a failure also sets `failed` and the reason.
 */
#include "platform/video/FFmpegVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstddef>

struct FFmpegVideoDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;    // the next frame, decoded ahead
    AVFrame* current = nullptr;  // the frame shown now
    // True while `frame` holds a picture not yet taken; decoding again at that point would
    // overwrite it.
    bool hasNext = false;
    bool hasCurrent = false;
    double nextTime = 0;
    double currentTime = 0;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // The container has no more packets, though the codec may still hold delayed frames. `ended`
    // is set once those are out too, or on a failure.
    bool inputEnded = false;
    bool ended = false;
    bool failed = false;
    QString error;
    // In units of the stream's time base.
    int64_t startTime = 0;

    // Also runs when `open` gives up half-way, with some members still null. `stream` belongs to
    // `format` and goes with it.
    ~Impl() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&current);
        avcodec_free_context(&codec);
        if (format) avformat_close_input(&format);
    }

    void fail(const QString& reason) {
        failed = true;
        ended = true;
        error = reason;
    }

    // Decodes the next frame into `frame` unless one is waiting there already.
    bool peek() {
        if (hasNext) return true;
        if (!decode()) return false;
        const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        // A frame without any timestamp gets the current frame's time. With a time base of 1/600,
        // a start of 300 and a timestamp of 1500, the result is 1200 / 600 = 2 seconds.
        nextTime = pts == AV_NOPTS_VALUE ? currentTime : static_cast<double>(pts - startTime) * av_q2d(stream->time_base);
        hasNext = true;
        return true;
    }

    // Makes the waiting frame the current one.
    void take() {
        // The old picture is released first because av_frame_move_ref overwrites its target
        // without freeing it. Only valid after `peek` has returned true.
        av_frame_unref(current);
        av_frame_move_ref(current, frame);
        currentTime = nextTime;
        hasCurrent = true;
        hasNext = false;
    }

    QImage convert(int width, int height) {
        if (!hasCurrent) return QImage();
        if (width <= 0 || height <= 0) {
            width = current->width;
            height = current->height;
        }
        // Keeps the scaler while sizes and format stay the same and replaces it otherwise, so the
        // result must be stored back.
        scaler = sws_getCachedContext(scaler, current->width, current->height,
                                      static_cast<AVPixelFormat>(current->format), width, height, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
        QImage out(width, height, QImage::Format_RGB32);
        if (!scaler || out.isNull()) {
            fail(QStringLiteral("colour conversion"));
            return QImage();
        }
        uint8_t* planes[1] = {out.bits()};
        const int strides[1] = {static_cast<int>(out.bytesPerLine())};
        sws_scale(scaler, current->data, current->linesize, 0, current->height, planes, strides);
        return out;
    }

    // The next decoded frame in `frame`; false at the end or on damage.
    bool decode() {
        while (!ended) {
            // Frames are asked for before more packets are fed, as one packet may yield none or
            // several. EAGAIN means that the codec wants input first.
            const int received = avcodec_receive_frame(codec, frame);
            if (received >= 0) return true;
            if (received == AVERROR_EOF) {
                ended = true;
                return false;
            }
            if (received != AVERROR(EAGAIN)) {
                fail(QStringLiteral("undecodable frame"));
                return false;
            }
            if (inputEnded) {
                ended = true;
                return false;
            }
            const int read = av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                inputEnded = true;
                // A null packet starts draining: the loop goes on to collect the frames the codec
                // held back, until it reports the end.
                if (avcodec_send_packet(codec, nullptr) < 0) ended = true;
                continue;
            }
            if (read < 0) {
                fail(QStringLiteral("unreadable data"));
                return false;
            }
            // Packets of other tracks, such as sound, are dropped, and released before the packet
            // is filled again.
            if (packet->stream_index != stream->index) {
                av_packet_unref(packet);
                continue;
            }
            const int sent = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                fail(QStringLiteral("undecodable data"));
                return false;
            }
        }
        return false;
    }
};

namespace {

// The largest single block FFmpeg may take: well above the planes of an 8K
// frame (about 33 MB) and the index of hours of frames, far below what the
// count of a damaged table asks (70 million chunk offsets: 535 MiB).
constexpr std::size_t MaximumBlock = std::size_t(64) << 20;

QString describe(int code) {
    // FFmpeg's own wording ("Cannot allocate memory") would blame the machine.
    if (code == AVERROR(ENOMEM))
        return QStringLiteral("the movie is damaged: its tables ask for more memory than a movie may take");
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

}  // namespace

FFmpegVideoDecoder::FFmpegVideoDecoder(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

FFmpegVideoDecoder::~FFmpegVideoDecoder() = default;

std::unique_ptr<FFmpegVideoDecoder> FFmpegVideoDecoder::open(const QString& path, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return nullptr;
    };
    // One setting for all of FFmpeg: the encoder sets its own level, so whichever was opened last
    // decides.
    av_log_set_level(AV_LOG_QUIET);
    // Movies come inside documents from elsewhere: what a damaged one claims is
    // refused before it is allocated (the bound holds for the encoder too,
    // whose blocks are far smaller).
    av_max_alloc(MaximumBlock);
    auto d = std::make_unique<Impl>();
    const QByteArray file = path.toUtf8();
    // On failure FFmpeg frees the context and nulls the pointer. At the later failures `d`
    // releases whatever has been set up so far.
    int status = avformat_open_input(&d->format, file.constData(), nullptr, nullptr);
    if (status < 0) return fail(describe(status));
    status = avformat_find_stream_info(d->format, nullptr);
    if (status < 0) return fail(describe(status));
    const AVCodec* decoder = nullptr;
    // Asking for the decoder as well makes FFmpeg pass over tracks that it cannot decode.
    const int index = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return fail(QStringLiteral("no video track"));
    d->stream = d->format->streams[index];
    d->codec = avcodec_alloc_context3(decoder);
    d->frame = av_frame_alloc();
    d->current = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->codec || !d->frame || !d->current || !d->packet) return fail(QStringLiteral("out of memory"));
    if (avcodec_parameters_to_context(d->codec, d->stream->codecpar) < 0) return fail(QStringLiteral("codec parameters"));
    d->codec->thread_count = 1;
    status = avcodec_open2(d->codec, decoder, nullptr);
    if (status < 0) return fail(describe(status));
    if (d->codec->width <= 0 || d->codec->height <= 0) return fail(QStringLiteral("no picture size"));
    // AV_NOPTS_VALUE marks an unknown start and must not enter the subtraction in `peek`.
    d->startTime = d->stream->start_time == AV_NOPTS_VALUE ? 0 : d->stream->start_time;
    return std::unique_ptr<FFmpegVideoDecoder>(new FFmpegVideoDecoder(std::move(d)));
}

int FFmpegVideoDecoder::width() const { return d_->codec->width; }

int FFmpegVideoDecoder::height() const { return d_->codec->height; }

double FFmpegVideoDecoder::framesPerSecond() const {
    AVRational rate = d_->stream->avg_frame_rate;
    // Both parts are checked because an unknown rate may be 0/0 or 0/1. A rate of 30000/1001 gives
    // about 29.97.
    if (rate.num <= 0 || rate.den <= 0) rate = d_->stream->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

int64_t FFmpegVideoDecoder::timeScale() const {
    // Tests the same condition as `durationValue`, so that value and scale come from the same
    // source. Without a track length the container's is used, in millionths of a second: 2500000 /
    // 1000000 = 2.5 seconds.
    return d_->stream->duration > 0 ? d_->stream->time_base.den : AV_TIME_BASE;
}

int64_t FFmpegVideoDecoder::durationValue() const {
    // Multiplying by the numerator leaves units of 1/den: 50 ticks of 2/25 second become 100, and
    // 100 / 25 = 4 seconds.
    if (d_->stream->duration > 0) return d_->stream->duration * d_->stream->time_base.num;
    return d_->format->duration > 0 ? d_->format->duration : 0;
}

double FFmpegVideoDecoder::duration() const {
    return static_cast<double>(durationValue()) / static_cast<double>(timeScale());
}

bool FFmpegVideoDecoder::readFrame(QImage* picture, double* time, int width, int height) {
    // After `advanceTo` this goes on with the frame that call left waiting.
    if (!d_->peek()) return false;
    d_->take();
    if (time) *time = d_->currentTime;
    if (picture) {
        *picture = d_->convert(width, height);
        // The frame has been taken by now, so a failed conversion does not leave it to be read
        // again.
        if (picture->isNull()) return false;
    }
    return true;
}

// With frames at 0, 0.5 and 1 second, a time of 0.7 takes the first two and leaves the third
// waiting.
bool FFmpegVideoDecoder::advanceTo(double time) {
    // Frames are a whole number of time-scale units apart: a millionth of a second absorbs rounding.
    while (d_->peek() && d_->nextTime <= time + 1e-6) d_->take();
    // Also true when the loop stopped at the end or on a failure but an earlier frame is still
    // held; `failed` tells the two apart. False when the current frame lies after `time`, as there
    // is no way back.
    return d_->hasCurrent && d_->currentTime <= time + 1e-6;
}

double FFmpegVideoDecoder::currentTime() const { return d_->currentTime; }

QImage FFmpegVideoDecoder::currentPicture(int width, int height) { return d_->convert(width, height); }

bool FFmpegVideoDecoder::failed() const { return d_->failed; }

const QString& FFmpegVideoDecoder::errorString() const { return d_->error; }
