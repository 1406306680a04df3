#pragma once

#include <QUrl>

// Whether both URLs name the same item once their paths are standardised
// ("/a/./b" and "/a/b" are equal).
bool isEqualToFileURL(const QUrl& url, const QUrl& other);
