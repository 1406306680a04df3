/*
 * Runs the export as a chain of callbacks, each started when the one before has finished: save,
 * copy the segments, write the opening movie, write the closing movie, merge, share. The steps
 * hold the document weakly, so closing it ends the chain with an error instead of keeping it
 * alive. Meanwhile a timer polls the current merge and posts its progress until there is no merge
 * or it is nearly done.
 */
#include "app/documents/MVVideoExporter.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVVideoFileOperation.h"
#include "app/documents/MVVideoManager.h"
#include "app/documents/MVVideoMerge.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivRequests.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"

const QString MVVideoExporter::ExportErrorTitle = QStringLiteral("Export Video Error");
const QString MVVideoExporter::PreparingTitle = QStringLiteral("Preparing Video...");

namespace {

// One timer for the whole program, matching the single current merge that `exportSession` answers.
std::shared_ptr<MainTimer>& progressTimer() {
    static std::shared_ptr<MainTimer> timer;
    return timer;
}

void scheduleProgress() {
    // Stops the previous timer, so at most one poll is pending.
    if (progressTimer()) progressTimer()->invalidate();
    progressTimer() = MainTimer::scheduledTimer(MVVideoExporter::ProgressInterval, [] {
        MVVideoExporter::updateMergeProgress();
    });
}

// Hides the progress alert, then reports.
void finishUnderAlert(const MVVideoExporter::MergeCompletion& completion, const QUrl& movie, const QString& error) {
    MVAppController* app = MVAppController::sharedInstance();
    // Without the app controller there is no alert to hide, and the result is handed on directly.
    if (!app) {
        if (completion) completion(movie, error);
        return;
    }
    // The completion waits until the alert is hidden, so an error alert or the share step does not
    // come up beneath it.
    app->hideProgressAlert([completion, movie, error] {
        if (completion) completion(movie, error);
    });
}

}  // namespace

void MVVideoExporter::exportVideoWithSpeed(const std::shared_ptr<MVDocument>& document, float speed, ShareStep share) {
    if (!document) return;
    const std::weak_ptr<MVDocument> weak = document;
    document->autosaveImmediatelyWithCompletionHandler([weak, speed, share](bool) {
        const auto self = weak.lock();
        if (!self) return;
        prepareForMergingWithSpeed(self, speed, [weak, share](const QUrl& movie, const QString& error) {
            // Ends the busy state that `prepareForMergingWithSpeed` sets before the merge. The
            // share step gets it as `finished` and has to call it, or the document stays busy.
            const auto done = [weak] {
                if (const auto self = weak.lock()) self->setVideoProcessingInProgress(false);
            };
            // Without a movie or a share step nobody else would call `done`, so it is called here.
            if (movie.isEmpty() || !share) {
                done();
                if (movie.isEmpty()) KivRequestShowAlert(ExportErrorTitle, error);
                return;
            }
            share(movie, done);
        });
    });
}

void MVVideoExporter::prepareForMergingWithSpeed(const std::shared_ptr<MVDocument>& document, float speed,
                                                 MergeCompletion completion) {
    if (!document) return;
    const std::weak_ptr<MVDocument> weak = document;
    const auto run = [weak, speed, completion] {
        const auto self = weak.lock();
        if (!self) {
            finishUnderAlert(completion, QUrl(), QStringLiteral("The document was closed."));
            return;
        }
        // Taken once, so the later steps work on this document's folders whichever document is
        // active by then.
        const QString identifier = self->runtimeIdentifier();
        const CGSize lastSize = MVVideoManager::sizeForLastVideo(identifier);
        MVVideoFileOperation::copyVideoToTemporaryBeforeMerge(identifier);
        // The size and the opening picture come from the saved segments, not from the copies the
        // merge will use.
        const QImage opening = MVVideoManager::imageFrameFromFirstVideo(identifier);
        const auto closed = [completion] {
            finishUnderAlert(completion, QUrl(), QStringLiteral("The document was closed."));
        };
        // Any open segment is finished before the opening movie starts.
        self->finishVideoWithCompletion([weak, speed, completion, identifier, lastSize, opening, closed] {
            const auto self = weak.lock();
            if (!self) return closed();
            self->createVideoWithImage(opening, false);
            // The opening movie has to be complete before the recording of the closing one starts.
            self->finishVideoWithCompletion([weak, speed, completion, identifier, lastSize, closed] {
                const auto self = weak.lock();
                if (!self) return closed();
                // The closing picture is drawn at the size of the last saved segment, and its own
                // size then becomes the size of the merged movie.
                const QImage closing = self->createVideoImageWithSize(lastSize);
                self->createVideoWithImage(closing, true);
                self->finishVideoWithCompletion([weak, speed, completion, identifier, closing, closed] {
                    const auto self = weak.lock();
                    if (!self) return closed();
                    // The caller's completion has to clear this again, as `done` in
                    // `exportVideoWithSpeed` does.
                    self->setVideoProcessingInProgress(true);
                    MVVideoManager::mergeVideoFiles(closing, CGSizeMake(closing.width(), closing.height()), speed,
                                                    identifier, [completion](const QUrl& movie, const QString& error) {
                                                        finishUnderAlert(completion, movie, error);
                                                    });
                    // Comes after the merge has been started, since a poll that finds no merge
                    // posts 1 and stops.
                    scheduleProgress();
                });
            });
        });
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        run();
        return;
    }
    app->showProgressAlertWithTitle(PreparingTitle, QString(), KivProgressAlertKind::ProgressBar, {}, run);
}

void MVVideoExporter::updateMergeProgress() {
    const std::shared_ptr<MVVideoMerge> merge = MVVideoManager::exportSession();
    // A merge that exists but is not running counts as 0, and polling goes on.
    double progress = merge && merge->isRunning() ? merge->progress() : 0.0;
    // Progress 0.42 is posted as it is and polled again; 0.995 is posted as 1 and ends the
    // polling.
    if (!merge || progress > 0.99) {
        if (progressTimer()) progressTimer()->invalidate();
        progressTimer().reset();
        progress = 1.0;
    } else {
        scheduleProgress();
    }
    NotificationCenter::defaultCenter()->postNotification(
        Notification(KivProgressUpdateNotification, QVariant(static_cast<float>(progress))));
}
