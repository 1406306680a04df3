/*
 * Tests how cloud downloads are followed and how the cloud controller behaves with and without a
 * container. The tracker is first driven by hand with percentages. The controller is then started
 * on a path that cannot exist and again on a good one, where a real file change under the
 * container ends a tracked download.
 */
#include "BrowserFixtures.h"

#include "app/browser/MVCloudDocumentDownloadTracker.h"
#include "app/browser/MVCloudDocumentsController.h"

using browserfixtures::BrowserTest;

// Tracking a second item replaces the first without calling either of its callbacks. The update
// that completes reports progress, then completion, and clears the tracker, so the third update
// finds nothing to report to and the list stays at three entries.
TEST(MVCloudDocumentDownloadTrackerTest, ACompletedUpdateReportsProgressThenCompletionAndGoesIdle) {
    MVCloudDocumentDownloadTracker tracker;
    QStringList calls;
    tracker.startTracking(
        QUrl::fromLocalFile("/first"), [&](double) { calls << "first progress"; },
        [&](const QUrl&) { calls << "first completion"; });
    tracker.startTracking(
        QUrl::fromLocalFile("/second"), [&](double percent) { calls << QString("progress %1").arg(percent); },
        [&](const QUrl& url) { calls << "completion " + url.toLocalFile(); });
    tracker.updateTracker(40, false);
    EXPECT_TRUE(tracker.isTracking());
    tracker.updateTracker(100, true);
    EXPECT_FALSE(tracker.isTracking());
    tracker.updateTracker(100, true);
    EXPECT_EQ(calls, QStringList({"progress 40", "progress 100", "completion /second"}));
}

// Uses one controller throughout, which shows that a failed start does not prevent a later one.
TEST_F(BrowserTest, WithoutAContainerNothingStartsAndEveryItemIsOnDisk) {
    // A container path that cannot be made.
    make(root_, "blocked");
    // "blocked" is an ordinary file, so no folder can be made below it.
    UbiquityContainer::setContainerPath(root_.filePath("blocked/cloud"));
    auto controller = MVCloudDocumentsController::sharedController();
    // Starts as a non-empty URL, so finding it empty proves that the callback ran, and did so
    // before startInBackground returned.
    QUrl reported = QUrl::fromLocalFile("/unset");
    controller->startInBackground([&](const QUrl& url) { reported = url; });
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(controller->iCloudDocumentsURL().isEmpty());
    EXPECT_FALSE(controller->areCloudDocumentsReady());
    EXPECT_TRUE(controller->generateUpToDateURLs().isEmpty());

    // With a container the list is ready at once and a tracked download completes at the next change.
    UbiquityContainer::setContainerPath(root_.filePath("cloud"));
    controller->startInBackground({});
    ASSERT_TRUE(controller->areCloudDocumentsReady());
    const QDir documents(controller->iCloudDocumentsURL().toLocalFile());
    const QUrl sketch = makePackage(documents, "Sketch.morvessan");
    QUrl completed;
    // The package is already on disk, yet its completion waits for the next change in the
    // container. The empty progress callback is accepted.
    controller->downloadTracker().startTracking(sketch, {}, [&](const QUrl& url) { completed = url; });
    make(documents, "Other.morvessan");
    deliverFileEvents();
    EXPECT_EQ(completed, sketch);
    EXPECT_EQ(names(controller->initialURLs()), names(controller->generateUpToDateURLs()));
    // Neither an item inside the app's own container nor a purely local folder counts as an
    // external cloud document.
    EXPECT_FALSE(controller->isUbiquitousExternalDocument(sketch));
    EXPECT_FALSE(controller->isUbiquitousExternalDocument(QUrl::fromLocalFile(root_.filePath("documents"))));
}
