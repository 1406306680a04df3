/*
 * Reads document thumbnails away from the main thread, scales them and keeps the recently used
 * ones. A request queues a task; run() looks up the item by index, reads its picture and fills the
 * cache, and finish(), posted to the main queue, retires the request and calls the ready handler,
 * which can then take the image from the cache. Each request has an atomic cancelled flag that
 * both threads may touch, while one mutex guards the cache map and its recency list together. The
 * list reader is used on the worker without a lock, so it must be set before the first request.
 */
#include "app/browser/MVDirectoryBrowserThumbnails.h"

#include "app/browser/MVDirectoryBrowserContents.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <minizip/unzip.h>

namespace {

const QString ThumbnailEntry = QStringLiteral("QuickLook/Thumbnail.png");
// A thumbnail larger than this is no thumbnail.
constexpr qint64 MaximumThumbnailBytes = 32 * 1024 * 1024;

QImage readZippedThumbnail(const QString& path) {
    // The pointer closes the archive on each return below; it does nothing when opening failed.
    std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(QFile::encodeName(path).constData()), unzClose);
    if (!zip) return {};
    // The last argument asks for a case-sensitive match of the entry name.
    if (unzLocateFile(zip.get(), ThumbnailEntry.toUtf8().constData(), 1) != UNZ_OK) return {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return {};
    // The size is the archive's own claim and decides the allocation below, so it is bounded
    // first. The bound also keeps it within the unsigned length and the int result of the read.
    if (info.uncompressed_size == 0 || info.uncompressed_size > static_cast<ZPOS64_T>(MaximumThumbnailBytes)) return {};
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return {};
    QByteArray bytes(static_cast<qsizetype>(info.uncompressed_size), Qt::Uninitialized);
    const int read = unzReadCurrentFile(zip.get(), bytes.data(), static_cast<unsigned>(bytes.size()));
    unzCloseCurrentFile(zip.get());
    // A short read and a negative error code both differ from the expected size, so neither
    // reaches the decoder.
    if (read != bytes.size()) return {};
    return QImage::fromData(bytes, "PNG");
}

// A sheet with a folded corner, or a folder, in the light grey of the interface.
QImage drawIcon(bool folder) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the area around the shape must be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 6));
    painter.setBrush(QColor(200, 200, 200));
    QPainterPath path;
    if (folder) {
        path.moveTo(24, 60);
        path.lineTo(100, 60);
        path.lineTo(120, 84);
        path.lineTo(232, 84);
        path.lineTo(232, 212);
        path.lineTo(24, 212);
        path.closeSubpath();
    } else {
        path.moveTo(56, 20);
        path.lineTo(160, 20);
        path.lineTo(208, 68);
        path.lineTo(208, 236);
        path.lineTo(56, 236);
        path.closeSubpath();
    }
    painter.drawPath(path);
    return image;
}

}  // namespace

MVDirectoryBrowserThumbnails::MVDirectoryBrowserThumbnails(QSize pixelSize) : pixelSize_(pixelSize) {}

MVDirectoryBrowserThumbnails::~MVDirectoryBrowserThumbnails() {
    for (const auto& operation : operations_) operation->cancelled = true;
    // No queue means that no worker was ever started.
    if (!serialQueue_) return;
    {
        std::lock_guard<std::mutex> lock(serialQueue_->mutex);
        // Set under the lock, so the worker cannot check the flag, miss the wake-up and then sleep
        // for good, which would block the join below.
        serialQueue_->stopping = true;
        serialQueue_->tasks.clear();
    }
    serialQueue_->wake.notify_all();
    // The last owner may let go on the worker itself, which then ends on its own.
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();
    else if (worker_.joinable())
        worker_.join();
}

QImage MVDirectoryBrowserThumbnails::cachedThumbnail(const QUrl& url) {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    const auto found = cache_.find(url);
    if (found == cache_.end()) return {};
    // Splicing moves the node to the front without invalidating its iterator, so the one stored in
    // the map stays right.
    recency_.splice(recency_.begin(), recency_, found->second);
    return found->first;
}

void MVDirectoryBrowserThumbnails::insert(const QUrl& url, const QImage& image) {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    // The old list node must go along with the old entry. If it stayed, the URL would be listed
    // twice and the stale node would later evict the new image.
    if (const auto found = cache_.find(url); found != cache_.end()) {
        recency_.erase(found->second);
        cache_.erase(found);
    }
    recency_.push_front(url);
    cache_.insert(url, {image, recency_.begin()});
    // With the limit of 60, the 61st image pushes out the URL at the back. The new one is at the
    // front and is not affected.
    while (cache_.size() > static_cast<qsizetype>(CacheCountLimit)) {
        cache_.remove(recency_.back());
        recency_.pop_back();
    }
}

void MVDirectoryBrowserThumbnails::setThumbnail(const QImage& image, const QUrl& url) {
    if (!image.isNull() && !url.isEmpty()) insert(url, image);
}

void MVDirectoryBrowserThumbnails::removeThumbnailForURL(const QUrl& url) {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    if (const auto found = cache_.find(url); found != cache_.end()) {
        recency_.erase(found->second);
        cache_.erase(found);
    }
}

std::size_t MVDirectoryBrowserThumbnails::cachedCount() const {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    return static_cast<std::size_t>(cache_.size());
}

QImage MVDirectoryBrowserThumbnails::requestThumbnailForURL(const QUrl& url, qsizetype index) {
    if (url.isEmpty()) return {};
    auto operation = std::make_shared<Operation>();
    // An earlier task for this URL may still be queued; once flagged, it returns without reading.
    if (const auto earlier = operations_.find(url); earlier != operations_.end()) (*earlier)->cancelled = true;
    operations_.insert(url, operation);
    const std::weak_ptr<MVDirectoryBrowserThumbnails> weak = weak_from_this();
    std::function<void()> task = [weak, operation, index, url] {
        if (operation->cancelled) return;
        // The strong reference keeps the object alive during the read. If it turns out to be the
        // last one, the destructor runs on the worker thread.
        if (const auto self = weak.lock()) {
            self->run(operation, index);
            MainQueue::shared().async([weak, operation, index, url] {
                if (const auto self = weak.lock()) self->finish(operation, index, url);
            });
        }
    };
    if (runner_) {
        runner_(std::move(task));
    } else {
        if (!serialQueue_) {
            serialQueue_ = std::make_shared<SerialQueue>();
            // The thread holds the queue and not this object, so it neither keeps the object alive
            // nor uses it after its end.
            worker_ = std::thread([queue = serialQueue_] {
                for (;;) {
                    std::function<void()> next;
                    {
                        std::unique_lock<std::mutex> lock(queue->mutex);
                        // The condition covers spurious wake-ups as well as tasks queued before
                        // the thread began to wait.
                        queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
                        if (queue->stopping) return;
                        next = std::move(queue->tasks.front());
                        queue->tasks.pop_front();
                    }
                    // Runs without the lock, so the main thread can queue requests during a slow
                    // read.
                    next();
                }
            });
        }
        {
            std::lock_guard<std::mutex> lock(serialQueue_->mutex);
            serialQueue_->tasks.push_back(std::move(task));
        }
        serialQueue_->wake.notify_one();
    }
    return defaultThumbnail();
}

void MVDirectoryBrowserThumbnails::run(const std::shared_ptr<Operation>& operation, qsizetype index) {
    // The list may have changed since the request, so the URL now at the index is read, which need
    // not be the requested one. An index out of range gives an empty URL and ends the work.
    const QUrl url = listReader_ ? listReader_(index) : QUrl();
    if (url.isEmpty()) return;
    QImage image = getThumbnailByReadingMetadata(url);
    ++decoded_;
    if (image.isNull()) {
        // Caching the placeholder turns the next lookup into a hit, so a document without a
        // thumbnail is not read again while the entry lasts.
        insert(url, defaultThumbnail());
        return;
    }
    if (operation->cancelled) return;
    // The image is fitted inside the size: 400 by 200 pixels for a target of 100 by 100 becomes
    // 100 by 50.
    insert(url, image.scaled(pixelSize_, Qt::KeepAspectRatio, Qt::FastTransformation));
}

void MVDirectoryBrowserThumbnails::finish(const std::shared_ptr<Operation>& operation, qsizetype index,
                                          const QUrl& requested) {
    // A newer request may have taken the place under this URL. Comparing the operations makes sure
    // that a late finish removes only its own entry.
    if (const auto current = operations_.find(requested); current != operations_.end() && *current == operation)
        operations_.erase(current);
    if (operation->cancelled) return;
    const QUrl url = listReader_ ? listReader_(index) : QUrl();
    if (!url.isEmpty() && readyHandler_) readyHandler_(index, url);
}

void MVDirectoryBrowserThumbnails::cancelThumbnailForURL(const QUrl& url) {
    if (const auto found = operations_.find(url); found != operations_.end()) {
        (*found)->cancelled = true;
        // The task shares ownership of the operation, so it can still read the flag after the
        // entry is gone.
        operations_.erase(found);
    }
}

void MVDirectoryBrowserThumbnails::cancelAll() {
    for (const auto& operation : operations_) operation->cancelled = true;
    operations_.clear();
    if (serialQueue_) {
        std::lock_guard<std::mutex> lock(serialQueue_->mutex);
        // A task already taken off the queue is not reached here; its cancelled flag has to stop
        // it.
        serialQueue_->tasks.clear();
    }
    std::lock_guard<std::mutex> lock(cacheMutex_);
    cache_.clear();
    recency_.clear();
}

QImage MVDirectoryBrowserThumbnails::getThumbnailByReadingMetadata(const QUrl& url) {
    const QString path = MVDirectoryBrowserContents::filePath(url);
    const QFileInfo info(path);
    // A folder is taken as a package and read directly, a file as its zipped form; a path that is
    // neither gives a null image.
    if (info.isDir()) return QImage(QDir(path).filePath(ThumbnailEntry), "PNG");
    if (info.isFile()) return readZippedThumbnail(path);
    return {};
}

const QImage& MVDirectoryBrowserThumbnails::defaultThumbnail() {
    // Drawn at the first call. The language makes this initialisation thread-safe, which matters
    // because the worker and the main thread both ask for it.
    static const QImage image = drawIcon(false);
    return image;
}

const QImage& MVDirectoryBrowserThumbnails::directoryThumbnail() {
    static const QImage image = drawIcon(true);
    return image;
}
