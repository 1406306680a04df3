/*
 * Watches one folder through an inotify queue and tells a delegate about changes on the event
 * loop. Starting opens the queue, adds the watch and attaches a socket notifier; when the queue
 * becomes readable it is drained, renames are paired up, and the delegate is called once.
 * Invalidating undoes all of this, also after a failed start.
 */
#include "app/documents/MVDirectoryWatcher.h"

#include "app/documents/MVDirectoryWatcherDelegate.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Entries added, removed or renamed in the folder itself.
constexpr uint32_t EntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

std::shared_ptr<MVDirectoryWatcher> MVDirectoryWatcher::watchDirectoryWithURL(
    const QUrl& url, const std::weak_ptr<MVDirectoryWatcherDelegate>& delegate) {
    if (url.isEmpty() || delegate.expired()) return nullptr;
    auto watcher = std::make_shared<MVDirectoryWatcher>();
    watcher->setDelegate(delegate);
    if (!watcher->startMonitoringURL(url)) return nullptr;
    return watcher;
}

MVDirectoryWatcher::MVDirectoryWatcher() = default;

MVDirectoryWatcher::~MVDirectoryWatcher() { invalidate(); }

bool MVDirectoryWatcher::startMonitoringURL(const QUrl& url) {
    if (dirKQRef_ || dirFD_ >= 0 || kq_ >= 0) return false;
    if (!url.isLocalFile()) return false;
    // Non-blocking, because kqueueFired reads until nothing is left; a blocking read would then
    // stall the event loop.
    kq_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (kq_ < 0) return false;
    dirFD_ = inotify_add_watch(kq_, QFile::encodeName(url.toLocalFile()).constData(), EntryChanges);
    if (dirFD_ < 0) {
        // Closes the queue opened above, so that kq_ is -1 again and a later start is not refused.
        invalidate();
        return false;
    }
    dirKQRef_ = std::make_unique<QSocketNotifier>(kq_, QSocketNotifier::Read);
    QObject::connect(dirKQRef_.get(), &QSocketNotifier::activated, [this] { kqueueFired(); });
    return true;
}

void MVDirectoryWatcher::kqueueFired() {
    if (kq_ < 0) return;
    // Everything pending counts as one change. The two halves of a rename
    // inside the folder share a cookie and arrive one after the other.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool changed = false;
    // Kept outside the read loop, so a rename whose halves fall into two reads is still paired. A
    // "from" of "a" and a "to" of "b" with the same cookie give ("a", "b").
    uint32_t movedFromCookie = 0;
    QString movedFrom;
    for (;;) {
        const ssize_t length = ::read(kq_, buffer.data(), buffer.size());
        if (length <= 0) break;
        changed = true;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof(inotify_event));
            const char* name = buffer.data() + offset + sizeof(inotify_event);
            // The kernel pads the name with null bytes up to event.len, so its real length has to
            // be measured.
            const QString entry = event.len > 0 ? QFile::decodeName(QByteArray(name, static_cast<qsizetype>(
                                                                                   ::strnlen(name, event.len))))
                                                : QString();
            if (event.mask & IN_MOVED_FROM) {
                movedFromCookie = event.cookie;
                movedFrom = entry;
            } else if ((event.mask & IN_MOVED_TO) && !movedFrom.isEmpty() && event.cookie == movedFromCookie) {
                renamed_.emplace_back(movedFrom, entry);
                movedFrom.clear();
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (!changed) return;
    if (const auto delegate = delegate_.lock()) delegate->directoryDidChange(*this);
}

void MVDirectoryWatcher::invalidate() {
    // The notifier goes before the descriptor it listens on is closed.
    dirKQRef_.reset();
    if (kq_ >= 0) {
        // Closing the queue also removes its watch.
        ::close(kq_);
        kq_ = -1;
    }
    dirFD_ = -1;
}
