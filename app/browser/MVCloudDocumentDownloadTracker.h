#pragma once

#include <QUrl>

#include <functional>

// Follows the download of one cloud document for a screen that waits for it
// before opening it. The cloud documents controller feeds it; main thread only.
class MVCloudDocumentDownloadTracker {
public:
    using Progress = std::function<void(double percentDownloaded)>;
    using Completion = std::function<void(const QUrl& url)>;

    // Replaces any earlier tracking without calling its blocks.
    void startTracking(const QUrl& url, Progress progress, Completion completion);
    void stopTracking();
    bool isTracking() const { return !trackingURL_.isEmpty(); }
    const QUrl& trackingURL() const { return trackingURL_; }

    // Progress first; when completed, the completion with the tracked URL, then idle.
    void updateTracker(double percentDownloaded, bool completed);

private:
    QUrl trackingURL_;
    Progress progress_;
    Completion completion_;
};
