#pragma once

#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <QVariant>

// Resource values of a URL with the platform's error dropped.

// Reads the value of `forKey` into `value`; returns whether it could be read.
bool getResourceValue(const QUrl& url, QVariant* value, const QString& forKey);
// The value as a boolean; false when it cannot be read.
bool getBooleanResourceValueForKey(const QUrl& url, const QString& key);
// The value as text; empty when it cannot be read.
QString getStringResourceValueForKey(const QUrl& url, const QString& key);
// The error kept under the key; an invalid error when there is none.
Error getErrorResourceValueForKey(const QUrl& url, const QString& key);
