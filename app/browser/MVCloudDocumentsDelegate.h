#pragma once

#include <QList>
#include <QUrl>

class MVCloudDocumentsController;

// Told by the cloud documents controller, on the main thread, when its first
// complete list is ready and when listed items got new URLs.
class MVCloudDocumentsDelegate {
public:
    virtual ~MVCloudDocumentsDelegate() = default;
    virtual void cloudDocumentsControllerFirstUpdateAvailable(MVCloudDocumentsController& controller,
                                                              const QList<QUrl>& urls) = 0;
    // `previousURLs[i]` is the URL the item now at `updatedURLs[i]` had before.
    virtual void cloudDocumentsControllerUpdateAvailable(MVCloudDocumentsController& controller,
                                                         const QList<QUrl>& updatedURLs,
                                                         const QList<QUrl>& previousURLs) = 0;
};
