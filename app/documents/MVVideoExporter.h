#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class MVDocument;

// A document's time-lapse export: it saves unsaved changes (which finishes
// the open segment), copies the saved segments into the working folder,
// writes the opening movie of the first frame and the closing movie of the
// painting, and merges them at the chosen speed under the progress alert
// "Preparing Video...", whose bar "MVProgressUpdate" feeds every 0.1 s. The
// movie goes to the share step; a failed or cancelled export shows an alert
// with the reason instead, and never reaches the share step. The document
// counts as busy with video from the merge until the share step is done.
// Main thread only.
class MVVideoExporter {
public:
    static const QString ExportErrorTitle;  // "Export Video Error"
    static const QString PreparingTitle;    // "Preparing Video..."
    static constexpr double ProgressInterval = 0.1;

    // Hands the movie on; calls `finished` once the user is done with it.
    using ShareStep = std::function<void(const QUrl& movie, std::function<void()> finished)>;
    // The movie, or an empty URL and the reason.
    using MergeCompletion = std::function<void(const QUrl& movie, const QString& error)>;

    static void exportVideoWithSpeed(const std::shared_ptr<MVDocument>& document, float speed, ShareStep share);
    // The steps up to the merged movie, under the progress alert.
    static void prepareForMergingWithSpeed(const std::shared_ptr<MVDocument>& document, float speed,
                                           MergeCompletion completion);
    // Posts the running merge's progress; after the merge, 1, and stops.
    static void updateMergeProgress();

private:
    MVVideoExporter() = delete;
};
