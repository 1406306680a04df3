/*
 * Turns the files of a document package into objects in memory: the JSON description is parsed to
 * a map from which MVDocumentImage builds the image, and the QuickLook pictures go through
 * readImage. Each call opens its file anew and nothing is kept between calls. A null result, not
 * the error, marks a failure, because an image can come back with an error beside it.
 */
#include "app/documents/MVDocumentReader.h"

#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentPackage.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

QString packagePath(const QUrl& url, const QString& directory, const QString& file) {
    return QDir(url.toLocalFile()).filePath(directory + QLatin1Char('/') + file);
}

}  // namespace

std::shared_ptr<MVDocumentImage> MVDocumentReader::readKivImage(const QUrl& url, Error* error) const {
    using namespace MVDocumentPackage;
    // Starts from the error the caller already holds, which is thus handed on to
    // initWithDictionary.
    Error local = error ? *error : Error();
    const QString path = packagePath(url, DataDirectoryName, DataFileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const Error readError(NSCocoaErrorDomain, NSFileReadNoSuchFileError,
                              {{Error::FilePathKey, path}, {Error::LocalizedFailureReasonKey, file.errorString()}});
        MVChainError(error, MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorMissingDataFile), readError));
        return nullptr;
    }
    QJsonParseError parse;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
    // A top-level array is valid JSON but no description, so it is refused too.
    if (parse.error != QJsonParseError::NoError || !json.isObject()) {
        MVChainError(error, Error(NSCocoaErrorDomain, 3840,
                                  {{Error::LocalizedDescriptionKey, parse.errorString()}, {Error::FilePathKey, path}}));
        return nullptr;
    }
    std::shared_ptr<MVDocumentImage> image = MVDocumentImage::initWithDictionary(json.object().toVariantMap(), url, &local);
    if (image && image->error()) local = MVErrorWithUnderlyingError(*image->error(), local);
    if (error) *error = local;
    return image;
}

QImage MVDocumentReader::readPreview(const QUrl& url, Error* error) const {
    using namespace MVDocumentPackage;
    return readImage(QUrl::fromLocalFile(packagePath(url, QuickLookDirectoryName, PreviewFileName)), error);
}

QImage MVDocumentReader::readThumbnail(const QUrl& url, Error* error) const {
    using namespace MVDocumentPackage;
    return readImage(QUrl::fromLocalFile(packagePath(url, QuickLookDirectoryName, ThumbnailFileName)), error);
}

QImage MVDocumentReader::readImage(const QUrl& url, Error* error) const {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        Error::fill(error, Error(NSCocoaErrorDomain, NSFileReadNoSuchFileError, {{Error::FilePathKey, file.fileName()}}));
        return {};
    }
    // The format is recognised from the bytes, not from the name. Undecodable bytes give a null
    // image and leave `error` untouched; only a failed open fills it.
    return QImage::fromData(file.readAll());
}
