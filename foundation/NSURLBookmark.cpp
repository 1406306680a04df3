/*
 * Stores a bookmark as the UTF-8 absolute path of an item, with Base64 as its string form. The
 * string functions wrap the data functions, so both forms go through the same checks. Creating and
 * resolving both require the item to exist, and failures come back as empty values.
 */
#include "foundation/NSURLBookmark.h"

#include "foundation/NSDataBase64.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

qint64 bookmarkCreationOptions() { return 1024; }

qint64 bookmarkResolutionOptions() { return 256; }

QUrl MVURLFromBookmarkData(const QByteArray& data, bool* isStale) {
    if (isStale) *isStale = false;
    if (data.isEmpty() || data.contains('\0')) return {};
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString is what runs the decoder, so hasError has meaning only after this
    // line.
    const QString path = decoder.decode(data);
    if (decoder.hasError() || !QDir::isAbsolutePath(path)) return {};
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return QUrl::fromLocalFile(QDir::cleanPath(info.absoluteFilePath()));
}

QByteArray MVBookmarkDataFromURL(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) return {};
    return QDir::cleanPath(info.absoluteFilePath()).toUtf8();
}

QUrl MVURLFromBookmarkString(const QString& string) {
    if (string.isEmpty()) return {};
    return MVURLFromBookmarkData(dataFromBase64EncodedString(string));
}

QString MVBookmarkStringFromURL(const QUrl& url) {
    const QByteArray data = MVBookmarkDataFromURL(url);
    if (data.isEmpty()) return {};
    const QString text = base64EncodedString(data);
    QString lines;
    // Breaks go between lines, not after the last: 100 characters give lines of 64 and 36.
    for (qsizetype at = 0; at < text.size(); at += 64) {
        if (at > 0) lines += QStringLiteral("\r\n");
        lines += text.mid(at, 64);
    }
    return lines;
}
