/*
 * Answers both lookups with empty results, the file URL one by way of the image data one.
 */
#include "app/export/MVPhotosUtility.h"

void MVPhotosUtility::requestImageDataForAssetURL(const QUrl& url, const ImageDataCompletion& completion) {
    (void)url;
    if (completion) completion({}, {}, 0, {});
}

void MVPhotosUtility::fileURLWithAssetURL(const QUrl& url, const FileURLCompletion& completion) {
    // Capturing by reference works only because the callback runs before this call returns.
    requestImageDataForAssetURL(url, [&completion](const QByteArray& data, const QString&, int, const QVariantMap& info) {
        if (completion) completion(info.value(QStringLiteral("PHImageFileURLKey")).toUrl(), data);
    });
}
