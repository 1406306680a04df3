/*
 * Keeps a list of the items under the container's documents folder and reports the entries that
 * got new URLs. Starting finds the folder, watches it, lists it and queues the first report to the
 * delegate. After that the watcher drives directoryDidChange, which rewrites renamed entries,
 * brings the list in line with the disk, finishes a tracked download and tells the delegate last.
 * The controller must already be owned by a shared_ptr when started, because the watcher and the
 * queued report reach it through weak_from_this.
 */
#include "app/browser/MVCloudDocumentsController.h"

#include "app/browser/MVCloudDocumentsDelegate.h"
#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/documents/MVDirectoryWatcher.h"
#include "platform/MainQueue.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Returned by reference, so that creating and resetting the shared controller act on the same
// pointer. After a reset, other holders keep the old controller alive while the next request makes
// a new one.
std::shared_ptr<MVCloudDocumentsController>& sharedSlot() {
    static std::shared_ptr<MVCloudDocumentsController> shared;
    return shared;
}

QString withoutTrailingSlash(const QString& path) { return MVDirectoryBrowserContents::filePath(QUrl::fromLocalFile(path)); }

}  // namespace

std::shared_ptr<MVCloudDocumentsController> MVCloudDocumentsController::sharedController() {
    auto& shared = sharedSlot();
    if (!shared) shared = std::make_shared<MVCloudDocumentsController>();
    return shared;
}

void MVCloudDocumentsController::resetSharedController() { sharedSlot().reset(); }

MVCloudDocumentsController::MVCloudDocumentsController() = default;

MVCloudDocumentsController::~MVCloudDocumentsController() {
    if (watcher_) watcher_->invalidate();
}

void MVCloudDocumentsController::startInBackground(const std::function<void(const QUrl& containerURL)>& completion) {
    containerURL_ = UbiquityContainer::containerURL();
    documentsURL_ = QUrl();
    if (!containerURL_.isEmpty()) {
        const QString documents = QDir(withoutTrailingSlash(containerURL_.toLocalFile())).filePath("Documents");
        // mkpath also succeeds when the folder already exists. If it fails, documentsURL_ stays
        // empty and nothing is watched or gathered, though containerURL_ is set.
        if (QDir().mkpath(documents)) documentsURL_ = QUrl::fromLocalFile(documents + QLatin1Char('/'));
    }
    if (!documentsURL_.isEmpty()) {
        // Starting again replaces the watcher, so the earlier one is invalidated first.
        if (watcher_) watcher_->invalidate();
        watcher_ = MVDirectoryWatcher::watchDirectoryWithURL(QUrl::fromLocalFile(withoutTrailingSlash(
                                                                 documentsURL_.toLocalFile())),
                                                             weak_from_this());
        // Must be set before the listing, since generateUpToDateURLs returns an empty list until
        // then.
        gathered_ = true;
        initialURLs_ = generateUpToDateURLs();
        const std::weak_ptr<MVCloudDocumentsController> weak = weak_from_this();
        // The weak pointer lets the controller go away before this turn comes; the report is then
        // dropped. The delegate is looked up at that time too, so one set after the start still
        // hears of the list.
        MainQueue::shared().async([weak] {
            const auto self = weak.lock();
            if (!self) return;
            if (const auto delegate = self->delegate_.lock())
                delegate->cloudDocumentsControllerFirstUpdateAvailable(*self, self->initialURLs_);
        });
    }
    if (completion) completion(containerURL_);
}

QList<QUrl> MVCloudDocumentsController::generateUpToDateURLs() const {
    if (!gathered_) return {};
    return MVDirectoryBrowserContents::listDirectory(documentsURL_, true);
}

bool MVCloudDocumentsController::isUbiquitousExternalDocument(const QUrl& url) const {
    if (!UbiquityContainer::isUbiquitousItem(url)) return false;
    // With no documents folder there is nothing for a cloud item to be inside of, so it counts as
    // external.
    if (documentsURL_.isEmpty()) return true;
    return !url.toLocalFile().contains(documentsURL_.toLocalFile());
}

void MVCloudDocumentsController::directoryDidChange(MVDirectoryWatcher& watcher) {
    const QList<QUrl> current = generateUpToDateURLs();
    // A renamed item is paired with its old URL by the rename itself, so the
    // entry replaced is always the item's own.
    const QDir folder(withoutTrailingSlash(documentsURL_.toLocalFile()));
    QList<QUrl> changed;
    QList<QUrl> previous;
    for (const auto& [from, to] : watcher.takeRenamedEntries()) {
        const QString oldPath = folder.filePath(from);
        const auto found = std::find_if(initialURLs_.begin(), initialURLs_.end(), [&](const QUrl& url) {
            return withoutTrailingSlash(url.toLocalFile()) == oldPath;
        });
        // An item that was not listed has no old URL to report; if it is in the current listing,
        // it is appended below as new.
        if (found == initialURLs_.end()) continue;
        const QUrl renamed = MVDirectoryBrowserContents::itemURL(folder.filePath(to));
        previous.append(*found);
        changed.append(renamed);
        *found = renamed;
        // What lay inside a renamed folder now lies under its new name.
        const QString oldPrefix = oldPath + QLatin1Char('/');
        // Renaming a to b turns a/x.png into b/x.png. The slash at the end of the prefix keeps a
        // sibling such as ab from matching. These inner entries are rewritten without being added
        // to the reported pairs.
        for (QUrl& url : initialURLs_) {
            const QString path = url.toLocalFile();
            if (path.startsWith(oldPrefix))
                url = QUrl::fromLocalFile(folder.filePath(to) + QLatin1Char('/') + path.mid(oldPrefix.size()));
        }
    }
    // Runs after the renames, so an entry whose new URL is in the listing keeps its place instead
    // of being removed and appended at the end.
    initialURLs_.removeIf([&](const QUrl& url) { return !current.contains(url); });
    for (const QUrl& url : current)
        if (!initialURLs_.contains(url)) initialURLs_.append(url);

    if (downloadTracker_.isTracking()) {
        const QString tracked = withoutTrailingSlash(downloadTracker_.trackingURL().toLocalFile());
        if (QFileInfo::exists(tracked)) downloadTracker_.updateTracker(100.0, true);
    }
    // Additions and removals alone change the list but are not reported to the delegate.
    if (changed.isEmpty()) return;
    if (const auto delegate = delegate_.lock()) delegate->cloudDocumentsControllerUpdateAvailable(*this, changed, previous);
}
