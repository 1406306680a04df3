/*
 * Collects an item's versions on the calling thread, sorts them by modification date and posts
 * only the completion call to the main queue.
 */
#include "foundation/NSFileVersionAdditions.h"

#include "platform/Dispatch.h"
#include "platform/UbiquityContainer.h"

#include <algorithm>

namespace {

void sortNewestFirst(QList<FileVersion>& versions) {
    // The sort is stable, so versions with equal dates keep the order they were appended in: the
    // current version stays ahead of the others.
    std::stable_sort(versions.begin(), versions.end(), [](const FileVersion& a, const FileVersion& b) {
        return b.modificationDate < a.modificationDate;
    });
}

}  // namespace

void getVersionsOfItemAtURL(const QUrl& url, FileVersionsCompletion completionHandler) {
    if (url.isEmpty()) {
        if (completionHandler) completionHandler({}, Error());
        return;
    }
    const bool cloudItem = UbiquityContainer::isUbiquitousItem(url);
    QList<FileVersion> versions;
    if (const std::optional<FileVersion> current = FileVersion::currentVersionOfItemAtURL(url)) versions.append(*current);
    versions.append(FileVersion::otherVersionsOfItemAtURL(url));
    sortNewestFirst(versions);
    // Nonlocal versions are asked for only for cloud items; appending them breaks the order, hence
    // the second sort.
    if (cloudItem) {
        versions.append(FileVersion::nonlocalVersionsOfItemAtURL(url));
        sortNewestFirst(versions);
    }
    dispatchAsyncMain([versions, completionHandler = std::move(completionHandler)] {
        if (completionHandler) completionHandler(versions, Error());
    });
}
