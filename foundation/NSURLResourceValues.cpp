/*
 * Passes a null error to the platform lookup and builds typed readers on it. A failed read gives
 * false, an empty string or a default Error, so callers of those readers cannot tell it from a
 * value that is really false or empty.
 */
#include "foundation/NSURLResourceValues.h"

#include "platform/URLResourceValues.h"

bool getResourceValue(const QUrl& url, QVariant* value, const QString& forKey) {
    return URLResourceValues::getResourceValue(url, forKey, value, nullptr);
}

bool getBooleanResourceValueForKey(const QUrl& url, const QString& key) {
    QVariant value;
    return getResourceValue(url, &value, key) && value.toBool();
}

QString getStringResourceValueForKey(const QUrl& url, const QString& key) {
    QVariant value;
    // Only a value already held as a string counts; a number is not converted.
    if (!getResourceValue(url, &value, key) || value.typeId() != QMetaType::QString) return {};
    return value.toString();
}

Error getErrorResourceValueForKey(const QUrl& url, const QString& key) {
    QVariant value;
    if (!getResourceValue(url, &value, key) || !value.canConvert<Error>()) return {};
    return value.value<Error>();
}
