#pragma once

#include "app/browser/MVCloudDocumentDownloadTracker.h"
#include "app/documents/MVDirectoryWatcherDelegate.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class MVCloudDocumentsDelegate;
class MVDirectoryWatcher;

// The live list of the user's cloud documents: every item inside the
// "Documents" folder of the cloud container (platform/UbiquityContainer),
// gathered when started and then followed on disk. Its delegate hears of the
// first complete list and of items that got a new name; items are always on
// disk, so a tracked download completes at the next update. Main thread.
class MVCloudDocumentsController : public MVDirectoryWatcherDelegate,
                                   public std::enable_shared_from_this<MVCloudDocumentsController> {
public:
    static std::shared_ptr<MVCloudDocumentsController> sharedController();
    // Forgets the shared controller; for tests.
    static void resetSharedController();

    MVCloudDocumentsController();
    ~MVCloudDocumentsController() override;
    MVCloudDocumentsController(const MVCloudDocumentsController&) = delete;
    MVCloudDocumentsController& operator=(const MVCloudDocumentsController&) = delete;

    // Finds the container, gathers its documents and calls the completion
    // with the container URL (empty without one). The first list reaches the
    // delegate on a later turn of the main queue.
    void startInBackground(const std::function<void(const QUrl& containerURL)>& completion);

    bool isiCloudContainerAvailable() const { return !containerURL_.isEmpty(); }
    const QUrl& iCloudContainerURL() const { return containerURL_; }
    const QUrl& iCloudDocumentsURL() const { return documentsURL_; }
    bool hasMetadataQueryFinishedInitialResultGathering() const { return gathered_; }
    bool areCloudDocumentsReady() const { return gathered_; }
    // Every item under the documents folder now; empty before the first gathering.
    QList<QUrl> generateUpToDateURLs() const;
    // The list as last handed on, kept up to date by the updates.
    const QList<QUrl>& initialURLs() const { return initialURLs_; }
    // A cloud item outside the documents folder.
    bool isUbiquitousExternalDocument(const QUrl& url) const;

    MVCloudDocumentDownloadTracker& downloadTracker() { return downloadTracker_; }
    void setDelegate(const std::weak_ptr<MVCloudDocumentsDelegate>& delegate) { delegate_ = delegate; }

    // Reads the folder again and tells the delegate of renamed items.
    void directoryDidChange(MVDirectoryWatcher& watcher) override;

private:
    QUrl containerURL_;
    QUrl documentsURL_;
    bool gathered_ = false;
    QList<QUrl> initialURLs_;
    MVCloudDocumentDownloadTracker downloadTracker_;
    std::weak_ptr<MVCloudDocumentsDelegate> delegate_;
    std::shared_ptr<MVDirectoryWatcher> watcher_;
};
