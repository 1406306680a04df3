/*
 * Reports an item's cloud state from its resource values. The two public checks only choose the
 * accepted states and pass on to checkDownloadingStatus, which calls the completion on the
 * caller's own stack. The error lookup goes through getErrorResourceValueForKey instead, where a
 * failed read looks the same as no error.
 */
#include "foundation/NSURLUbiquity.h"

#include "foundation/NSArrayAdditions.h"
#include "foundation/NSURLResourceValues.h"
#include "platform/URLResourceValues.h"

void checkDownloadingStatus(const QUrl& url, const QStringList& accepted, const DownloadCheckCompletion& completion) {
    QVariant status;
    Error error;
    if (!URLResourceValues::getResourceValue(url, URLResourceValues::UbiquitousItemDownloadingStatusKey, &status,
                                             &error)) {
        if (completion) completion(false, error);
        // The return is needed even without a completion to call: a status left empty by the
        // failed read would count as downloaded below.
        return;
    }
    QVariantList acceptedList;
    for (const QString& state : accepted) acceptedList.append(state);
    const QString text = status.toString();
    const bool downloaded = text.isEmpty() || containsString(acceptedList, text);
    if (completion) completion(downloaded, Error());
}

void checkIfAlreadyDownloaded(const QUrl& url, const DownloadCheckCompletion& completion) {
    checkDownloadingStatus(
        url, {URLResourceValues::DownloadingStatusDownloaded, URLResourceValues::DownloadingStatusCurrent},
        completion);
}

// An item in the DownloadingStatusDownloaded state fails here, though checkIfAlreadyDownloaded
// accepts it.
void checkIfAlreadyDownloadedAndCurrent(const QUrl& url, const DownloadCheckCompletion& completion) {
    checkDownloadingStatus(url, {URLResourceValues::DownloadingStatusCurrent}, completion);
}

Error getPossibleUbiquitousError(const QUrl& url) {
    const Error uploading = getErrorResourceValueForKey(url, URLResourceValues::UbiquitousItemUploadingErrorKey);
    // With an uploading error present, the downloading error is not looked up.
    if (uploading.isValid()) return uploading;
    return getErrorResourceValueForKey(url, URLResourceValues::UbiquitousItemDownloadingErrorKey);
}
