/*
 * Guards the operations that need an item's contents and runs them over the browser. Sharing and
 * the version browser hand their work to downloadItemAtURL as an action, which runs before that
 * call returns if the item is present and is dropped otherwise. The actions lock a weak pointer to
 * this object first, so it must be owned by a shared_ptr.
 */
#include "app/browser/MVDirectoryBrowserDownload.h"

#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/browser/MVDocumentConflictResolutionController.h"
#include "app/browser/MVDocumentVersionBrowserController.h"
#include "app/export/MVExportViewController.h"
#include "foundation/NSURLUbiquity.h"
#include "platform/FileVersion.h"

MVDirectoryBrowserDownload::MVDirectoryBrowserDownload(MVDirectoryBrowserController& browser) : browser_(browser) {}

void MVDirectoryBrowserDownload::downloadItemAtURL(const QUrl& url, std::function<void()> action) {
    if (url.isEmpty()) {
        browser_.setEditing(false);
        return;
    }
    bool present = false;
    // The local variable is captured by reference, so the check has to answer before it returns.
    // An error counts as not present.
    checkIfAlreadyDownloaded(url, [&present](bool downloaded, const Error& error) { present = downloaded && !error; });
    // The cloud container is a folder on this computer: an item that is not
    // there has nothing to be fetched from.
    if (!present) {
        browser_.setEditing(false);
        return;
    }
    // Editing mode is left as it is on this path; ending it is up to the action.
    if (action) action();
}

void MVDirectoryBrowserDownload::shareItemAtURL(const QUrl& url) {
    const std::weak_ptr<MVDirectoryBrowserDownload> weak = weak_from_this();
    downloadItemAtURL(url, [weak, url] {
        const auto self = weak.lock();
        if (!self) return;
        // An earlier export screen is closed before a new one opens, so exportController_ follows
        // one screen at a time.
        if (self->exportController_) self->exportController_->close();
        auto* controller = new MVExportViewController(url, &self->browser_);
        controller->setAttribute(Qt::WA_DeleteOnClose);
        self->exportController_ = controller;
        controller->open();
        self->browser_.setEditing(false);
    });
}

// Null before the first share and again once the screen has closed, since it deletes itself and
// the QPointer follows.
MVExportViewController* MVDirectoryBrowserDownload::exportController() const { return exportController_; }

void MVDirectoryBrowserDownload::presentVersionBrowserControllerForItemAtURL(const QUrl& url) {
    const std::weak_ptr<MVDirectoryBrowserDownload> weak = weak_from_this();
    downloadItemAtURL(url, [weak, url] {
        const auto self = weak.lock();
        if (!self) return;
        // Handed to whichever of the two screens opens. Editing ends in both cases, but without a
        // change the thumbnail and list are left alone. The old thumbnail is dropped before the
        // list is set again, so that the item is not shown with its former picture.
        const auto closed = [weak, url](bool changed, const Error&) {
            const auto owner = weak.lock();
            if (!owner) return;
            owner->browser_.setEditing(false);
            if (!changed) return;
            if (const auto& thumbnails = owner->browser_.thumbnails()) thumbnails->removeThumbnailForURL(url);
            owner->browser_.setProcessedDirectoryContents(owner->browser_.contents()->directoryContentsURLs());
        };
        if (!FileVersion::unresolvedConflictVersionsOfItemAtURL(url).isEmpty())
            (void)MVDocumentConflictResolutionController::present(url, &self->browser_, closed);
        else
            (void)MVDocumentVersionBrowserController::present(url, &self->browser_, closed);
    });
}
