#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The thumbnails of one browser level: read from each document's
// "QuickLook/Thumbnail.png" (in the package or in its zipped form) one at a
// time on a background thread, scaled to the on-screen pixel size and kept in
// a cache of at most `CacheCountLimit` images, least recently used first out.
// Work for items that scrolled away is cancelled. Requests, cancellations and
// the ready handler belong to the main thread; the cache is safe from any.
class MVDirectoryBrowserThumbnails : public std::enable_shared_from_this<MVDirectoryBrowserThumbnails> {
public:
    static constexpr std::size_t CacheCountLimit = 60;
    // Where the reading runs; by default a thread of its own, one read at a time.
    using Runner = std::function<void(std::function<void()>)>;
    // The URL at an item index of the browser's current list, empty when out of range; any thread.
    using ListReader = std::function<QUrl(qsizetype index)>;
    // On the main thread, once a request for the item at `index` (now `url`) finished.
    using ReadyHandler = std::function<void(qsizetype index, const QUrl& url)>;

    explicit MVDirectoryBrowserThumbnails(QSize pixelSize);
    ~MVDirectoryBrowserThumbnails();
    MVDirectoryBrowserThumbnails(const MVDirectoryBrowserThumbnails&) = delete;
    MVDirectoryBrowserThumbnails& operator=(const MVDirectoryBrowserThumbnails&) = delete;

    void setRunner(Runner runner) { runner_ = std::move(runner); }
    void setListReader(ListReader reader) { listReader_ = std::move(reader); }
    void setReadyHandler(ReadyHandler handler) { readyHandler_ = std::move(handler); }

    // The cached image (or the placeholder cached for a document without a thumbnail); null when not cached.
    QImage cachedThumbnail(const QUrl& url);
    // Queues the reading for the item at `index` (replacing an earlier pending
    // request for the URL) and returns the placeholder to show meanwhile; null for an empty URL.
    QImage requestThumbnailForURL(const QUrl& url, qsizetype index);
    // The item scrolled out of view: its pending reading is cancelled and forgotten.
    void cancelThumbnailForURL(const QUrl& url);
    // The level was hidden: everything pending is cancelled and the cache emptied.
    void cancelAll();
    bool hasPendingRequest(const QUrl& url) const { return operations_.contains(url); }
    // Puts an image in the cache for the item (a copy shows its source's at once).
    void setThumbnail(const QImage& image, const QUrl& url);
    // The item is gone or moved: its image leaves the cache.
    void removeThumbnailForURL(const QUrl& url);

    std::size_t cachedCount() const;
    // Thumbnails read and decoded so far.
    std::size_t decodedCount() const { return decoded_.load(); }

    // The "QuickLook/Thumbnail.png" of a document package or of its zipped form; null without one.
    static QImage getThumbnailByReadingMetadata(const QUrl& url);
    // The "File" placeholder and the "Folder" picture.
    static const QImage& defaultThumbnail();
    static const QImage& directoryThumbnail();

private:
    struct Operation {
        std::atomic<bool> cancelled{false};
    };
    void run(const std::shared_ptr<Operation>& operation, qsizetype index);
    void finish(const std::shared_ptr<Operation>& operation, qsizetype index, const QUrl& requested);
    void insert(const QUrl& url, const QImage& image);

    QSize pixelSize_;
    Runner runner_;
    ListReader listReader_;
    ReadyHandler readyHandler_;
    QHash<QUrl, std::shared_ptr<Operation>> operations_;
    std::atomic<std::size_t> decoded_{0};

    mutable std::mutex cacheMutex_;
    std::list<QUrl> recency_;  // most recent first
    QHash<QUrl, std::pair<QImage, std::list<QUrl>::iterator>> cache_;

    // The default runner's thread; its queue outlives this object while the thread runs.
    struct SerialQueue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };
    std::shared_ptr<SerialQueue> serialQueue_;
    std::thread worker_;
};
