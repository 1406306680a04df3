#pragma once

#include "platform/Error.h"

#include <QUrl>

#include <functional>

// Moving items into and out of the user's cloud container (a local folder,
// platform/UbiquityContainer).

using UbiquityCompletion = std::function<void(const Error& error)>;

// Drops the local copy of a cloud item; the local container keeps the item.
bool stopDownloadingUbiquitousItemAtURL(const QUrl& url, Error* error);
void makeItemUbiquitousAtURL(const QUrl& url, const QUrl& ubiquitousURL, UbiquityCompletion completion);
void makeItemLocalAtURL(const QUrl& url, const QUrl& localURL, UbiquityCompletion completion);
// Moves the item on a worker and calls `completion` (when given) on the main
// queue with the error, an invalid error on success. Returns at once.
void makeUbiquitous(bool ubiquitous, const QUrl& itemAtURL, const QUrl& ubiquitousURL,
                    UbiquityCompletion completion);
