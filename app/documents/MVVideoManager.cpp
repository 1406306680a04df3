/*
 * Records time-lapse segments and manages the finished files. A recorder object takes pictures
 * from its caller into a bounded queue, and its own thread encodes them into one file; `mutex_`
 * guards what the two share, and `changed_` signals each change to it. The calls go in order:
 * start, add pictures, finish, after which the result arrives on the main queue. The static
 * functions work on the segment folders: they sort, save, measure and merge what the recorders
 * wrote.
 */
#include "app/documents/MVVideoManager.h"

#include "app/documents/MVVideoDirectory.h"
#include "app/documents/MVVideoFileOperation.h"
#include "app/documents/MVVideoMerge.h"
#include "engine/properties/KivRequests.h"
#include "foundation/CocoaErrors.h"
#include "foundation/NSURLUnique.h"
#include "platform/CGRect.h"
#include "platform/MainQueue.h"
#include "platform/VideoDecoder.h"
#include "platform/VideoEncoder.h"
#include "platform/VideoModule.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <unistd.h>

const QString MVVideoManager::VideoCodecKey = QStringLiteral("AVVideoCodecKey");
const QString MVVideoManager::VideoWidthKey = QStringLiteral("AVVideoWidthKey");
const QString MVVideoManager::VideoHeightKey = QStringLiteral("AVVideoHeightKey");
const QString MVVideoManager::VideoCodecH264 = QStringLiteral("avc1");

namespace {

std::atomic<quint64> pretendedMemory{0};

// Said once a session: without the video module no segment can be recorded,
// and every document would otherwise fail the same way without a word.
void sayVideoUnavailable(const QString& reason) {
    static std::atomic<bool> said{false};
    // `exchange` lets exactly one caller through, even when several recorder threads fail at once.
    if (said.exchange(true)) return;
    // Called from a recorder's thread, so the alert is passed to the main queue.
    MainQueue::shared().async([reason] { KivRequestShowAlert(QStringLiteral("Time-lapse Not Recorded"), reason); });
}

quint64 physicalMemory() {
    // A value set by `setPhysicalMemory` wins; 0 means the machine's real memory.
    if (const quint64 pretended = pretendedMemory.load()) return pretended;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // `sysconf` answers -1 on failure. The 0 given then leads to the smaller frame size.
    return pages > 0 && pageSize > 0 ? static_cast<quint64>(pages) * static_cast<quint64>(pageSize) : 0;
}

}  // namespace

// --- Recorder -------------------------------------------------------------------------------

MVVideoManager::MVVideoManager(const QVariantMap& settings, QUrl fileURL)
    : videoSettings_(settings), fileURL_(std::move(fileURL)) {
    // Started in the body, when the members are already initialised, because `run` reads them at
    // once.
    thread_ = std::thread([this] { run(); });
}

std::unique_ptr<MVVideoManager> MVVideoManager::make(const QVariantMap& settings, const QString& identifier,
                                                     const QString& series) {
    const QUrl folder = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(identifier);
    // Without a folder the recorder still takes pictures; finishing reports the failure.
    const QUrl file = folder.isEmpty() ? QUrl() : uniqueFileURL(series, QStringLiteral("mov"), folder, false, false);
    return std::unique_ptr<MVVideoManager>(new MVVideoManager(settings, file));
}

std::unique_ptr<MVVideoManager> MVVideoManager::initWithSettings(const QVariantMap& settings,
                                                                 const QString& identifier) {
    return make(settings, identifier, QStringLiteral("video"));
}

std::unique_ptr<MVVideoManager> MVVideoManager::initFirstFrameWithSettings(const QVariantMap& settings,
                                                                           const QString& identifier) {
    // "first.mov" sorts before "video.mov", so a movie of this series comes ahead of the segments
    // in a merge.
    return make(settings, identifier, QStringLiteral("first"));
}

MVVideoManager::~MVVideoManager() {
    {
        const std::lock_guard lock(mutex_);
        // A recorder dropped unfinished still completes its file, silently.
        finishRequested_ = true;
    }
    changed_.notify_all();
    // Blocks until the pictures still queued are encoded; the thread uses the members and must end
    // before them.
    if (thread_.joinable()) thread_.join();
}

CGSize MVVideoManager::videoSize() const {
    return CGSizeMake(videoSettings_.value(VideoWidthKey).toDouble(), videoSettings_.value(VideoHeightKey).toDouble());
}

bool MVVideoManager::enqueue(const QImage& picture, bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
        // Waits for the encoder to free a place. `run` keeps emptying the queue even after a
        // failure, so this wait ends.
        changed_.wait(lock, [this] { return queue_.size() < QueueLength; });
    } else if (queue_.size() >= QueueLength) {
        // A dropped picture does not advance `frameCounter_`, so the film gets shorter but has no
        // gap in its frame numbers.
        return false;
    }
    queue_.push_back({picture, frameCounter_});
    ++frameCounter_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

void MVVideoManager::startVideoWithImage(const QImage& picture) {
    // `started_` and `finishing_` are used on the caller's side only and not under the mutex, so
    // these calls belong on one thread.
    if (picture.isNull() || started_ || finishing_) return;
    started_ = true;
    (void)enqueue(picture, false);
}

void MVVideoManager::addImageToVideo(const QImage& picture) {
    if (picture.isNull() || !started_ || finishing_) return;
    (void)enqueue(picture, false);
}

void MVVideoManager::createVideoWithImage(const QImage& picture, float duration) {
    if (picture.isNull() || !started_ || finishing_) return;
    // The index of the last frame. At 30 frames per second, 2 s give 59; frame 0 is already queued
    // by `startVideoWithImage`, so the loop adds 1 to 59. It waits for room, since a dropped frame
    // would shorten the movie.
    const auto last = static_cast<int32_t>(static_cast<float>(FramesPerSecond) * duration - 1.0f);
    while (frameCounter_ <= last) (void)enqueue(picture, true);
}

void MVVideoManager::waitForQueuedPictures() {
    std::unique_lock lock(mutex_);
    // `busy_` covers the picture that has left the queue but is not encoded yet.
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void MVVideoManager::finishVideoWithCompletion(Completion completion) {
    // A second finish is ignored, and its completion is never called.
    if (finishing_) return;
    finishing_ = true;
    {
        const std::lock_guard lock(mutex_);
        completion_ = std::move(completion);
        finishRequested_ = true;
    }
    changed_.notify_all();
}

void MVVideoManager::run() {
    const int width = static_cast<int>(videoSize().width);
    const int height = static_cast<int>(videoSize().height);
    std::unique_ptr<VideoEncoder> encoder;
    // After a failure the loop below still takes pictures and discards them, so callers waiting
    // for room or for an empty queue do not hang.
    bool failed = fileURL_.isEmpty();
    if (!failed) {
        QString reason;
        encoder = VideoEncoder::create(fileURL_.toLocalFile(), width, height, FramesPerSecond, &reason);
        failed = !encoder;
        // The alert is for a missing video module; other failures show up as the empty URL given
        // to the completion.
        if (failed && !VideoModule::entry(nullptr)) sayVideoUnavailable(reason);
    }
    bool wroteFrame = false;
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || finishRequested_; });
        // An empty queue here means a finish was requested. Pictures queued before that are
        // written first.
        if (queue_.empty()) break;
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Encoding runs without the lock, so the caller can go on adding pictures meanwhile.
        lock.unlock();
        changed_.notify_all();
        if (!failed) {
            failed = !encoder->appendFrame(framePicture(next.picture, width, height), next.index);
            wroteFrame = wroteFrame || !failed;
        }
        // Lets go of the shared pixels before reporting idle, so a caller woken by
        // `waitForQueuedPictures` does not have to detach from this copy.
        next.picture = QImage();
        lock.lock();
        busy_ = false;
        lock.unlock();
        changed_.notify_all();
    }
    // A file without a single frame counts as a failure, even if the encoder closed it properly.
    const bool finished = !failed && encoder && encoder->finish() && wroteFrame;
    // The encoder is gone before the completion can open the file.
    encoder.reset();
    Completion completion;
    {
        const std::lock_guard lock(mutex_);
        completion = std::move(completion_);
    }
    if (!completion) return;
    const QUrl result = finished ? fileURL_ : QUrl();
    // Captures nothing of the recorder, which may be destroyed before the completion runs.
    MainQueue::shared().async([completion = std::move(completion), result] { completion(result); });
}

QImage MVVideoManager::framePicture(const QImage& picture, int width, int height) {
    // At least 1 x 1, since a QImage of zero size would be null.
    QImage frame(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    frame.fill(Qt::black);
    if (picture.isNull() || width <= 0 || height <= 0) return frame;
    const double iw = picture.width();
    const double ih = picture.height();
    // The larger of the two ratios, so the picture covers the frame and its overhang is cut off:
    // 400 x 400 in 1280 x 720 is scaled by 3.2 to 1280 x 1280 and loses 280 pixels at the top and
    // at the bottom.
    double scale = iw / ih < double(width) / double(height) ? width / iw : height / ih;
    // The limit wins over covering: 100 x 100 would need 12.8 but becomes 500 x 500, with black
    // around it.
    scale = std::min(scale, 5.0);
    const QRectF target((width - iw * scale) / 2, (height - ih * scale) / 2, iw * scale, ih * scale);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    return frame;
}

// --- Frame sizes ----------------------------------------------------------------------------

CGSize MVVideoManager::maxVideoSizeForPhysicalMemory(quint64 bytes) {
    // The shift counts units of 64 MiB, so the limit of 25 lies at 1600 MiB.
    const int32_t height = (bytes >> 26) < 25 ? 720 : 1080;
    // The height is also the base of the width: 720 gives 720 x 720, and 1080 gives 1088 x 1080.
    return CGSizeMake(valueDivisibleBy16(height), height);
}

CGSize MVVideoManager::maxVideoSize() { return maxVideoSizeForPhysicalMemory(physicalMemory()); }

void MVVideoManager::setPhysicalMemory(quint64 bytes) { pretendedMemory = bytes; }

int32_t MVVideoManager::valueDivisibleBy16(int32_t value) {
    // Zero and negative values end here too, so the result is never below 16.
    if (value <= 16) return 16;
    if (value % 16 == 0) return value;
    // 1080 / 16 is 67.5, rounded up to 68, which gives 1088.
    return static_cast<int32_t>(std::ceil(static_cast<float>(value) / 16.0f) * 16.0f);
}

CGSize MVVideoManager::videoSizeForSize(CGSize size) { return videoSizeForSize(size, maxVideoSize()); }

CGSize MVVideoManager::videoSizeForSize(CGSize size, CGSize maxSize) {
    const double w = size.width;
    const double h = size.height;
    if (!(w > 0) || !(h > 0)) return CGSizeMake(16, 16);
    // The smaller ratio, so the size fits into `maxSize`; the next line keeps small sizes from
    // being enlarged.
    double scale = w / h > maxSize.width / maxSize.height ? maxSize.width / w : maxSize.height / h;
    scale = std::min(scale, 1.0);
    const double roundedWidth = valueDivisibleBy16(static_cast<int32_t>(w * scale));
    // The integral rectangle grows outwards to whole pixels. With a maximum of 1088 x 1080, a size
    // of 810 x 601 has its width rounded to 816, while its height runs from 239.5 to 840.5 and
    // becomes 602.
    const CGRect rect = CGRectIntegral(
        CGRectMake((maxSize.width - w * scale) / 2, (maxSize.height - h * scale) / 2, roundedWidth, h * scale));
    double height = rect.size.height;
    // A height below 16 always comes out as 16 here.
    if (h < 16) height = valueDivisibleBy16(static_cast<int32_t>(h));
    return CGSizeMake(rect.size.width, height);
}

QVariantMap MVVideoManager::videoSettingsWithCodec(const QString& codec, double width, double height) {
    const CGSize frame = videoSizeForSize(CGSizeMake(width, height));
    return {{VideoCodecKey, codec},
            {VideoWidthKey, static_cast<int>(frame.width)},
            {VideoHeightKey, static_cast<int>(frame.height)}};
}

// --- Segments -------------------------------------------------------------------------------

bool MVVideoManager::videoRecorded(const QString& identifier) {
    if (!videosFromURL(MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(identifier)).isEmpty()) return true;
    return !videosFromURL(MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(identifier)).isEmpty();
}

QList<QUrl> MVVideoManager::videosFromURL(const QUrl& folder) {
    if (folder.isEmpty()) return {};
    QList<QUrl> urls;
    const QDir dir(folder.toLocalFile());
    // Folders and files of other kinds are listed as well, so callers have to cope with entries
    // that do not open as video.
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (info.fileName().startsWith(QLatin1Char('.'))) continue;
        urls.append(QUrl::fromLocalFile(info.filePath()));
    }
    return sortedVideosByName(urls);
}

namespace {

// Numeric-aware order: runs of digits compare by value, other runs without case.
int compareNumerically(const QString& left, const QString& right) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (left[i].isDigit() && right[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < left.size() && left[ei].isDigit()) ++ei;
            while (ej < right.size() && right[ej].isDigit()) ++ej;
            // Leading zeros aside, a longer run is a larger number.
            QStringView a = QStringView(left).mid(i, ei - i);
            QStringView b = QStringView(right).mid(j, ej - j);
            while (a.size() > 1 && a.front() == QLatin1Char('0')) a = a.mid(1);
            while (b.size() > 1 && b.front() == QLatin1Char('0')) b = b.mid(1);
            // "2" against "10" is decided here by length, without converting, so long runs of
            // digits cannot overflow.
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
            // With equal lengths, the order of the characters is the order of the values.
            if (const int order = a.compare(b); order != 0) return order;
            i = ei;
            j = ej;
            continue;
        }
        const QChar a = left[i].toCaseFolded();
        const QChar b = right[j].toCaseFolded();
        if (a != b) return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    // The name that goes on after a common start comes later.
    if (i < left.size()) return 1;
    if (j < right.size()) return -1;
    // Names equal up to case or leading zeros, such as "video 02" and "video 2", still get a fixed
    // order.
    return left.compare(right);
}

}  // namespace

QList<QUrl> MVVideoManager::sortedVideosByName(QList<QUrl> urls) {
    const auto hasDigit = [](const QString& name) {
        return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); });
    };
    std::stable_sort(urls.begin(), urls.end(), [&](const QUrl& a, const QUrl& b) {
        const QString left = QFileInfo(a.path()).fileName();
        const QString right = QFileInfo(b.path()).fileName();
        const bool leftDigit = hasDigit(left);
        // Names without a digit come first. By characters alone "video 2.mov" would precede
        // "video.mov", because a space sorts before a dot; this way the order is "video.mov",
        // "video 2.mov", "video 10.mov".
        if (leftDigit != hasDigit(right)) return !leftDigit;
        return compareNumerically(left, right) < 0;
    });
    return urls;
}

bool MVVideoManager::writeToURL(const QUrl& package, const QString& identifier, Error* error) {
    // An exported movie lies in the new-segments folder and would otherwise be saved as a segment.
    MVVideoFileOperation::removeVideoMergeFiles(identifier);
    const QList<QUrl> saved = videosFromURL(MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(identifier));
    const QList<QUrl> fresh = videosFromURL(MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(identifier));
    // Without segments the package gets no "Videos" folder, and that is a success.
    if (saved.isEmpty() && fresh.isEmpty()) return true;
    const QUrl videos = MVVideoDirectory::createVideosSubdirectory(package);
    const auto failure = [error](const QString& path) {
        Error::fill(error, Error(NSCocoaErrorDomain, NSFileWriteUnknownError, {{Error::FilePathKey, path}}));
        return false;
    };
    if (videos.isEmpty()) return failure(package.toLocalFile() + QStringLiteral("/Videos"));
    // Every segment is in the package before any is moved: a save that fails
    // leaves the folders as they were.
    for (const QList<QUrl>* list : {&saved, &fresh}) {
        for (const QUrl& segment : *list) {
            if (MVVideoFileOperation::copyVideoToURL(videos, segment).isEmpty())
                return failure(segment.toLocalFile());
        }
    }
    const QUrl savedFolder = MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(identifier);
    // The fresh segments now count as saved and take the next free names: with "video.mov" and
    // "video 2.mov" there, the first becomes "video 3.mov". The package is complete already, so a
    // failed move does not fail the save.
    for (const QUrl& segment : fresh) (void)MVVideoFileOperation::moveVideoToURL(savedFolder, segment);
    return true;
}

// --- Export and playback --------------------------------------------------------------------

namespace {

// Holds the running merge for `exportSession`; null before the first export and after the current
// one ends.
std::shared_ptr<MVVideoMerge>& currentExport() {
    static std::shared_ptr<MVVideoMerge> merge;
    return merge;
}

QList<QUrl> savedSegments(const QString& identifier) {
    return MVVideoManager::videosFromURL(MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(identifier));
}

}  // namespace

std::shared_ptr<MVVideoMerge> MVVideoManager::exportSession() { return currentExport(); }

void MVVideoManager::mergeVideoFiles(const QImage& picture, CGSize finalSize, float speed, const QString& identifier,
                                     MergeCompletion completion) {
    MVVideoFileOperation::removeVideoMergeFiles(identifier);
    const QUrl folder = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(identifier);
    const QList<QUrl> entries = videosFromURL(folder);
    // Even an early result goes through the main queue, so the completion does not run before this
    // function has returned.
    const auto report = [completion](const QUrl& movie, const QString& error) {
        MainQueue::shared().async([completion, movie, error] {
            if (completion) completion(movie, error);
        });
    };
    if (entries.size() < 2) {
        // A single entry needs no merging and is itself the movie; `value(0)` gives an empty URL
        // when there is none.
        report(entries.value(0), entries.isEmpty() ? QStringLiteral("The document has no time-lapse.") : QString());
        return;
    }
    MVVideoMerge::Plan plan = MVVideoMerge::plan(entries, finalSize, speed);
    if (plan.pieces.empty() || !(finalSize.width > 0) || !(finalSize.height > 0)) {
        // The segment copies made for this merge are of no further use.
        MVVideoFileOperation::removeVideoTemporaryFiles(identifier);
        report(QUrl(), QStringLiteral("The time-lapse's segments cannot be read."));
        return;
    }
    const QDate today = QDate::currentDate();
    const QString name =
        QStringLiteral("Morvessan_%1_%2_%3").arg(today.day()).arg(today.month()).arg(today.year());
    // The name carries the mark, so the cleanup of the copies spares the movie; a second export on
    // the same day gets a free name.
    const QUrl output = uniqueFileURL(name, QStringLiteral("mov"), folder, false, false);
    // The callback must know its own merge, which exists only once `start` has returned. The box
    // is therefore filled afterwards, and weakly, so that merge and callback do not keep each
    // other alive.
    auto merge = std::make_shared<std::weak_ptr<MVVideoMerge>>();
    currentExport() = MVVideoMerge::start(
        std::move(plan), picture, finalSize, output.toLocalFile(),
        [identifier, completion, merge, output](const QUrl& movie, const QString& error) {
            MVVideoFileOperation::removeVideoTemporaryFiles(identifier);
            // A failed merge may have left part of a file.
            if (movie.isEmpty()) (void)QFile::remove(output.toLocalFile());
            // A merge started since then stays the current one.
            if (currentExport() && currentExport() == merge->lock()) currentExport().reset();
            if (completion) completion(movie, error);
        });
    *merge = currentExport();
}

QList<QUrl> MVVideoManager::compositionVideoFromFiles(const QString& identifier, CGSize* size) {
    MVVideoFileOperation::removeVideoMergeFiles(identifier);
    QList<QUrl> playable;
    CGSize last = CGSizeMake(0, 0);
    for (const QUrl& segment : savedSegments(identifier)) {
        const auto decoder = VideoDecoder::open(segment.toLocalFile(), nullptr);
        if (!decoder) continue;
        playable.append(segment);
        // The size of the last readable segment stands for the whole film, and it stays 0 x 0 when
        // none can be read.
        last = CGSizeMake(decoder->width(), decoder->height());
    }
    if (size) *size = last;
    return playable;
}

QImage MVVideoManager::imageFrameFromFirstVideo(const QString& identifier) {
    const QList<QUrl> segments = savedSegments(identifier);
    if (segments.isEmpty()) return QImage();
    const auto decoder = VideoDecoder::open(segments.first().toLocalFile(), nullptr);
    QImage picture;
    // Only the first segment is tried: if it cannot be read, the picture is null even when later
    // ones could be.
    if (!decoder || !decoder->readFrame(&picture, nullptr)) return QImage();
    return picture;
}

CGSize MVVideoManager::sizeForLastVideo(const QString& identifier) {
    const QList<QUrl> segments = savedSegments(identifier);
    const auto decoder = segments.isEmpty() ? nullptr : VideoDecoder::open(segments.last().toLocalFile(), nullptr);
    // An unreadable last segment gives 0 x 0, with no fallback to an earlier one.
    return decoder ? CGSizeMake(decoder->width(), decoder->height()) : CGSizeMake(0, 0);
}

double MVVideoManager::durationVideos(const QString& identifier) {
    double seconds = 0;
    for (const QUrl& segment : savedSegments(identifier)) {
        if (const auto decoder = VideoDecoder::open(segment.toLocalFile(), nullptr)) seconds += decoder->duration();
    }
    return seconds;
}

QString MVVideoManager::totalDurationVideosWithSpeed(float speed, const QString& identifier) {
    // Zero, negative and NaN speeds count as normal speed.
    if (!(speed > 0)) speed = 1;
    const auto length = static_cast<float>(durationVideos(identifier) / static_cast<double>(speed));
    // 30 s at speed 4 are 7.5 s, rounded to 8; with the 6 s added below, the text is "14 s".
    const auto seconds = static_cast<quint64>(std::lround(length));
    // 1 s at speed 4 rounds to 0 and gives no text, while at normal speed even an empty recording
    // answers "6 s".
    if (speed > 1 && seconds == 0) return QString();
    // The opening and closing movies and the held last second.
    return stringFromDuration(seconds + 2 + 3 + 1);
}

QString MVVideoManager::stringFromDuration(quint64 seconds) {
    const quint64 hours = seconds / 3600;
    const quint64 minutes = (seconds % 3600) / 60;
    const quint64 rest = seconds % 60;
    // 3725 s give "1:02:05". Minutes are padded only after hours, so 65 s give "1:05", and 42 s
    // give "42 s".
    if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    if (minutes > 0) return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 s").arg(rest);
}
