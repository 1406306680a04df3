/*
 * Forwards cloud container requests; both move directions end in makeUbiquitous, differing only in
 * its flag.
 */
#include "foundation/NSFileManagerUbiquity.h"

#include "platform/Dispatch.h"
#include "platform/UbiquityContainer.h"

bool stopDownloadingUbiquitousItemAtURL(const QUrl& url, Error* error) {
    return UbiquityContainer::evictUbiquitousItem(url, error);
}

void makeItemUbiquitousAtURL(const QUrl& url, const QUrl& ubiquitousURL, UbiquityCompletion completion) {
    makeUbiquitous(true, url, ubiquitousURL, std::move(completion));
}

void makeItemLocalAtURL(const QUrl& url, const QUrl& localURL, UbiquityCompletion completion) {
    makeUbiquitous(false, url, localURL, std::move(completion));
}

void makeUbiquitous(bool ubiquitous, const QUrl& itemAtURL, const QUrl& ubiquitousURL,
                    UbiquityCompletion completion) {
    // The URLs are captured by value because the worker may run after the caller's references are
    // gone.
    dispatchAsyncGlobal([ubiquitous, itemAtURL, ubiquitousURL, completion = std::move(completion)] {
        Error error;
        UbiquityContainer::setUbiquitous(ubiquitous, itemAtURL, ubiquitousURL, &error);
        // The error object alone carries the outcome, so it is passed on after success too.
        if (completion) dispatchAsyncMain([completion, error] { completion(error); });
    });
}
