#pragma once

#include "platform/Error.h"

#include <QStringList>
#include <QUrl>

#include <functional>

// Downloading state of cloud items. Items outside the cloud container have no
// status and count as downloaded.

using DownloadCheckCompletion = std::function<void(bool downloaded, const Error& error)>;

// Reads the item's downloading status and calls `completion` (when given)
// before returning: false with the error when the status cannot be read,
// otherwise whether the status is absent or one of `accepted`.
void checkDownloadingStatus(const QUrl& url, const QStringList& accepted, const DownloadCheckCompletion& completion);
// Accepts the downloaded and the current states.
void checkIfAlreadyDownloaded(const QUrl& url, const DownloadCheckCompletion& completion);
// Accepts only the current state.
void checkIfAlreadyDownloadedAndCurrent(const QUrl& url, const DownloadCheckCompletion& completion);
// The uploading error of the item, else its downloading error, else an invalid error.
Error getPossibleUbiquitousError(const QUrl& url);
