/*
 * Answers each question with one boolean resource value; nothing is kept between calls, so each
 * call asks for the value again.
 */
#include "foundation/NSURLFileSystemResource.h"

#include "foundation/NSURLResourceValues.h"
#include "platform/URLResourceValues.h"

bool isFile(const QUrl& url) { return getBooleanResourceValueForKey(url, URLResourceValues::IsRegularFileKey); }

bool isPackage(const QUrl& url) { return getBooleanResourceValueForKey(url, URLResourceValues::IsPackageKey); }

bool isDirectory(const QUrl& url) { return getBooleanResourceValueForKey(url, URLResourceValues::IsDirectoryKey); }
