/*
 * Holds the one download being waited for, as a URL with two blocks, and passes updates on to them
 * until a completed one ends the tracking.
 */
#include "app/browser/MVCloudDocumentDownloadTracker.h"

#include <utility>

void MVCloudDocumentDownloadTracker::startTracking(const QUrl& url, Progress progress, Completion completion) {
    trackingURL_ = url;
    progress_ = std::move(progress);
    completion_ = std::move(completion);
}

void MVCloudDocumentDownloadTracker::stopTracking() {
    trackingURL_ = QUrl();
    progress_ = nullptr;
    completion_ = nullptr;
}

void MVCloudDocumentDownloadTracker::updateTracker(double percentDownloaded, bool completed) {
    // The blocks may start another tracking; the ones of this call run to the end.
    const Progress progress = progress_;
    if (progress) progress(percentDownloaded);
    if (!completed) return;
    const Completion completion = completion_;
    const QUrl url = trackingURL_;
    // Cleared before the completion runs, so a tracking that the completion starts is not wiped
    // afterwards.
    stopTracking();
    if (completion && !url.isEmpty()) completion(url);
}
