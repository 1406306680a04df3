#pragma once

#include <QUrl>

class MVDirectoryBrowserController;

// Told by the document browser when a document was picked (after the browser
// has closed) or when the browser was closed without one.
class MVDirectoryBrowserControllerDelegate {
public:
    virtual ~MVDirectoryBrowserControllerDelegate() = default;
    virtual void directoryBrowserDidPickDocumentAtURL(MVDirectoryBrowserController& browser, const QUrl& url) = 0;
    virtual void directoryBrowserWasCancelled(MVDirectoryBrowserController&) {}
};
