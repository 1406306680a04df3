#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// Looks up photos of a photo library by their asset URLs. The desktop's
// pictures folder holds plain files and no asset URLs, so every lookup
// answers at once with nothing: empty data, type and information, orientation
// 0, and an empty file URL. The completion runs before the call returns.
class MVPhotosUtility {
public:
    using ImageDataCompletion =
        std::function<void(const QByteArray& data, const QString& type, int orientation, const QVariantMap& info)>;
    using FileURLCompletion = std::function<void(const QUrl& fileURL, const QByteArray& data)>;

    static void requestImageDataForAssetURL(const QUrl& url, const ImageDataCompletion& completion);
    static void fileURLWithAssetURL(const QUrl& url, const FileURLCompletion& completion);
};
