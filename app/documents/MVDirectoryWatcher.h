#pragma once

#include <QUrl>

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class MVDirectoryWatcherDelegate;
class QSocketNotifier;

// Tells its delegate when an entry of one folder is added, removed or renamed
// (not when a file inside it is edited). Changes that arrive before the
// delegate is told are told once. It reports on the event loop of the thread
// that started it (the main thread) and must be invalidated there.
class MVDirectoryWatcher {
public:
    // Null unless both are given and monitoring starts.
    static std::shared_ptr<MVDirectoryWatcher> watchDirectoryWithURL(
        const QUrl& url, const std::weak_ptr<MVDirectoryWatcherDelegate>& delegate);

    MVDirectoryWatcher();
    ~MVDirectoryWatcher();
    MVDirectoryWatcher(const MVDirectoryWatcher&) = delete;
    MVDirectoryWatcher& operator=(const MVDirectoryWatcher&) = delete;

    void setDelegate(const std::weak_ptr<MVDirectoryWatcherDelegate>& delegate) { delegate_ = delegate; }
    // False when already monitoring or when the folder cannot be watched; then nothing stays open.
    [[nodiscard]] bool startMonitoringURL(const QUrl& url);
    // Takes the pending changes and tells the delegate once.
    void kqueueFired();
    // Stops monitoring and closes everything; may be called more than once.
    void invalidate();
    bool isMonitoring() const { return kq_ >= 0; }
    // The entries renamed inside the folder (old name, new name) since last
    // taken, in the order they happened; for a delegate that follows items by name.
    std::vector<std::pair<QString, QString>> takeRenamedEntries() { return std::exchange(renamed_, {}); }

private:
    std::weak_ptr<MVDirectoryWatcherDelegate> delegate_;
    int dirFD_ = -1;  // the folder's watch
    int kq_ = -1;     // the event queue
    std::unique_ptr<QSocketNotifier> dirKQRef_;
    std::vector<std::pair<QString, QString>> renamed_;
};
