/*
 * Asks for a new name or a target folder, has the file work done elsewhere, and then brings the
 * browser's list in line with the result. The move flow goes through the picker, which pulls the
 * folder tree from getDirectoryTree() and reports the choice back, after which moveFiles() runs
 * the moves and collects their outcomes. The rename and move callbacks hold this object weakly, so
 * a result that arrives after the browser level is gone is dropped. Cancelled, failed and
 * successful requests alike end with the browser leaving editing mode.
 */
#include "app/browser/MVDirectoryBrowserRenameAndMove.h"

#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserDelete.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/browser/MVDirectoryPickerController.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentFileController.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSURLFileURL.h"
#include "foundation/NSURLTrailingSlash.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Cleaning drops a trailing slash and doubled separators, so the folder and file forms of one URL
// give the same path. The comparisons and the fileName() calls below depend on that.
QString cleanPath(const QUrl& url) { return QDir::cleanPath(MVDirectoryBrowserContents::filePath(url)); }

// The added slash keeps siblings with a common prefix apart: "/docs/Work2" is not inside
// "/docs/Work". Both arguments must already be cleaned.
bool isInsideOrSame(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

MVDirectoryBrowserRenameAndMove::MVDirectoryBrowserRenameAndMove(MVDirectoryBrowserController& browser)
    : browser_(browser) {}

MVDirectoryBrowserRenameAndMove::~MVDirectoryBrowserRenameAndMove() {
    // Deletion is deferred because one of the picker's own delegate calls may still be on the
    // stack. The pointer is null if the picker has already been deleted.
    if (picker_) picker_->deleteLater();
}

// --- Rename --------------------------------------------------------------------------------------

void MVDirectoryBrowserRenameAndMove::presentRenameControllerForSelection(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        browser_.setEditing(false);
        return;
    }
    presentRenameControllerForURL(urls.first(), MVDirectoryBrowserDelete::doesSelectionContainOpenDocuments(urls));
}

void MVDirectoryBrowserRenameAndMove::presentRenameControllerForURL(const QUrl& url, bool openDocument) {
    // Created at the first rename and kept, so later renames go through the same controller.
    if (!files_) files_ = MVDocumentFileController::initWithPresentingViewController(&browser_);
    const std::weak_ptr<MVDirectoryBrowserRenameAndMove> weak = weak_from_this();
    files_->presentRenameController(
        QUrl::fromLocalFile(MVDirectoryBrowserContents::filePath(url)),
        [weak, url, openDocument](const QUrl& renamed, const Error& error) {
            const auto self = weak.lock();
            if (!self) return;
            MVDirectoryBrowserController& browser = self->browser_;
            // After an error the list keeps the old entry. A cloud listing is changed here only
            // when the document was open.
            if (!error && (browser.contents()->usesLocalDocuments() || openDocument)) {
                QList<QUrl> list = browser.contents()->directoryContentsURLs();
                // The list is read when the dialog ends, not when it opened, so the old URL may
                // have left it in the meantime; then there is nothing to replace.
                const qsizetype index = list.indexOf(url);
                if (index >= 0) {
                    // The entry keeps its form and its place until the list is next sorted.
                    const QUrl entry = hasTrailingSlash(url) ? URLByAppendingTrailingSlash(renamed)
                                                             : URLByDeletingTrailingSlash(renamed);
                    list[index] = entry;
                    browser.contents()->setDirectoryContentsURLs(list);
                    browser.reloadItems({entry});
                }
            }
            browser.setEditing(false);
        });
}

// --- Move ----------------------------------------------------------------------------------------

void MVDirectoryBrowserRenameAndMove::presentMoveControllerForSelection(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        browser_.setEditing(false);
        return;
    }
    (void)presentMoveControllerForURLs(urls);
}

MVDirectoryPickerController* MVDirectoryBrowserRenameAndMove::presentMoveControllerForURLs(const QList<QUrl>& urls) {
    // A picker from an earlier request is discarded, so picker_ refers to the newest one.
    if (picker_) picker_->deleteLater();
    auto* picker = new MVDirectoryPickerController(&browser_);
    picker->setDirectoryURL(browser_.topDirectoryURL());
    // Both links are weak and need this object to be held by a shared_ptr; without one they would
    // be empty, and the picker would show no folders and tell nobody of the choice.
    picker->setDelegate(weak_from_this());
    picker->setProvider(weak_from_this());
    picker->setSelectedItems(urls);
    picker_ = picker;
    // The title, the prompt and the tree are read during this call, so everything above has to be
    // set first.
    picker->present();
    return picker;
}

MVDirectoryPickerController* MVDirectoryBrowserRenameAndMove::directoryPicker() const { return picker_; }

QList<QUrl> MVDirectoryBrowserRenameAndMove::getDirectoryTree() {
    const QUrl top = browser_.topDirectoryURL();
    return browser_.contents()->usesLocalDocuments() ? getLocalDirectoryTreeForDirectory(top)
                                                     : getCloudDirectoryTreeForDirectory(top);
}

QList<QUrl> MVDirectoryBrowserRenameAndMove::getLocalDirectoryTreeForDirectory(const QUrl& directory) const {
    if (directory.isEmpty()) return {};
    // The folder itself heads the tree, so that items can be moved to the top level as well.
    QList<QUrl> tree{MVDirectoryBrowserContents::itemURL(cleanPath(directory))};
    for (const QUrl& url : MVDirectoryBrowserContents::listDirectory(directory, true))
        if (browser_.contents()->isDirectory(url)) tree.append(MVDirectoryBrowserContents::itemURL(cleanPath(url)));
    return browser_.contents()->filterDirectoryContents(tree);
}

QList<QUrl> MVDirectoryBrowserRenameAndMove::getCloudDirectoryTreeForDirectory(const QUrl& directory) const {
    if (directory.isEmpty()) return {};
    const QList<QUrl> items = MVDirectoryBrowserContents::filterDirectoryContentsForDirectory(
        MVCloudDocumentsController::sharedController()->generateUpToDateURLs(), directory);
    QList<QUrl> tree;
    const QUrl root = MVDirectoryBrowserContents::itemURL(cleanPath(directory));
    // The listing may or may not name the top folder itself; the check makes it appear exactly
    // once before sorting.
    if (!items.contains(root)) tree.append(root);
    // Folders are recognised by the trailing slash of their URL alone.
    for (const QUrl& url : items)
        if (hasTrailingSlash(url)) tree.append(url);
    return browser_.contents()->filterDirectoryContents(sortDirectoryTree(tree));
}

QList<QUrl> MVDirectoryBrowserRenameAndMove::sortDirectoryTree(const QList<QUrl>& urls) {
    QList<QUrl> sorted = urls;
    // Component by component, so a folder comes right before what it holds.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QUrl& a, const QUrl& b) {
        const QStringList left = cleanPath(a).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QStringList right = cleanPath(b).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // With "A", "A/B" and "A B", comparing whole strings would put "A B" between the other
        // two, because a space sorts before a slash. Here "A/B" and "A B" are decided by their
        // first components, so "A/B" stays with "A".
        for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i)
            if (const int order = MVDirectoryBrowserContents::compareNames(left.at(i), right.at(i)); order != 0) return order < 0;
        // When the shared components are equal, the shorter path is the ancestor and goes first.
        // Equal lengths give false, as a strict ordering requires, and the stable sort keeps their
        // given order.
        return left.size() < right.size();
    });
    return sorted;
}

void MVDirectoryBrowserRenameAndMove::directoryPickerWasCancelled(MVDirectoryPickerController&) {
    browser_.setEditing(false);
}

void MVDirectoryBrowserRenameAndMove::directoryPickerDidPickDirectoryAtURL(MVDirectoryPickerController& picker,
                                                                           const QUrl& url) {
    // Choosing the folder this level already shows moves nothing and raises no error. The
    // comparison is with the level's own folder, not with the top of the stack.
    if (isEqualToFileURL(QUrl::fromLocalFile(cleanPath(url)), QUrl::fromLocalFile(cleanPath(browser_.directoryURL())))) {
        browser_.setEditing(false);
        return;
    }
    const std::weak_ptr<MVDirectoryBrowserRenameAndMove> weak = weak_from_this();
    moveFiles(picker.selectedItems(), url, [weak, url](const QList<QUrl>& moved, const QList<Error>& errors) {
        const auto self = weak.lock();
        if (!self) return;
        MVDirectoryBrowserController& browser = self->browser_;
        // A single failure is shown in its own words, several only as a count.
        if (errors.size() == 1) {
            (void)browser.presentDirectoryErrorAlertController(errors.first().localizedDescription());
        } else if (errors.size() > 1) {
            (void)browser.presentDirectoryErrorAlertController(
                QStringLiteral("Unable to move %1 items.").arg(errors.size()));
        }
        // Thumbnails are cached by URL, so the images under the old URLs would no longer be asked
        // for.
        for (const QUrl& item : moved) browser.thumbnails()->removeThumbnailForURL(item);
        if (!moved.isEmpty()) {
            // If the chosen folder has a browser level, that level's listing is now out of date
            // and is marked for reloading.
            if (MVDirectoryBrowserController* destination = browser.directoryBrowserForDirectoryURL(url))
                destination->contents()->setShouldReloadContent(true);
        }
        QList<QUrl> list = browser.contents()->directoryContentsURLs();
        // Only items that really moved leave the list; those that failed stay visible.
        list.removeIf([&](const QUrl& item) { return moved.contains(item); });
        browser.setProcessedDirectoryContents(list);
        browser.setEditing(false);
    });
}

void MVDirectoryBrowserRenameAndMove::moveFiles(const QList<QUrl>& urls, const QUrl& toDirectory,
                                                MoveCompletion completion) {
    // Shared by the callbacks of all moves and freed with the last of them. It has no lock, so the
    // callbacks must not run at the same time.
    struct Progress {
        qsizetype pending = 0;
        QList<QUrl> moved;
        QList<Error> errors;
    };
    const auto progress = std::make_shared<Progress>();
    // The full count is set before the first move starts. With three items, one refused at once
    // leaves two pending, so the completion cannot run early.
    progress->pending = urls.size();
    // With no items finished() would never be called, so the completion is run here directly.
    if (urls.isEmpty()) {
        if (completion) completion({}, {});
        return;
    }
    const QString folder = cleanPath(toDirectory);
    const auto finished = [progress, completion](const QUrl& url, const Error& error) {
        if (error) {
            progress->errors.append(error);
        } else {
            progress->moved.append(url);
        }
        if (--progress->pending == 0 && completion) completion(progress->moved, progress->errors);
    };
    for (const QUrl& url : urls) {
        const QString source = cleanPath(url);
        // Moving "/docs/A/Plan" to "/docs/B" gives "/docs/B/Plan".
        const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
        // Refuses a folder dropped on itself or on one of its descendants, such as "/docs/A" into
        // "/docs/A/B". The refusal counts as a finished move and the loop goes on with the next
        // item.
        if (isInsideOrSame(folder, source)) {
            finished(url, Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                {{Error::LocalizedDescriptionKey,
                                  QStringLiteral("\"%1\" cannot be moved into itself.").arg(QFileInfo(source).fileName())}}));
            continue;
        }
        // The open documents among the item follow it once it has moved.
        const auto documents = MVDirectoryBrowserDelete::findOpenDocuments({url});
        MVCoordinatedFileManager::defaultManager()->moveItemAtURL(
            QUrl::fromLocalFile(source), QUrl::fromLocalFile(target),
            [finished, url, documents, source, target](const Error& error) {
                if (!error) {
                    for (const std::shared_ptr<MVDocument>& document : documents) {
                        // The open document may lie deeper than the moved item. When "/docs/A"
                        // becomes "/docs/B/A", a document at "/docs/A/Plan" keeps the part after
                        // the first seven characters and ends at "/docs/B/A/Plan".
                        const QString path = cleanPath(document->fileURL());
                        if (isInsideOrSame(path, source))
                            document->presentedItemDidMoveToURL(QUrl::fromLocalFile(target + path.mid(source.size())));
                    }
                }
                // Reported after the documents were told, so they already have their new locations
                // when the completion runs.
                finished(url, error);
            });
    }
}
