#pragma once

#include "platform/Error.h"
#include "platform/FileVersion.h"

#include <QList>
#include <QUrl>

#include <functional>

using FileVersionsCompletion = std::function<void(const QList<FileVersion>& versions, const Error& error)>;

// Lists the versions of the item, newest first, and calls `completionHandler`
// on the main queue. An empty URL completes at once, on the calling thread,
// with no versions and no error.
void getVersionsOfItemAtURL(const QUrl& url, FileVersionsCompletion completionHandler);
