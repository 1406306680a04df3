#pragma once

#include "platform/Error.h"

#include <QImage>
#include <QUrl>

#include <memory>

class MVDocumentImage;

// Reads a package on disk back into an image.
class MVDocumentReader {
public:
    // The image from "Data"/"data.json" and the layer files. Null with error
    // 104 in front when "data.json" cannot be read, with the parser's error
    // when it is no JSON object; a recoverable problem of the image (102, 103)
    // is put in front of `error` beside the image returned.
    std::shared_ptr<MVDocumentImage> readKivImage(const QUrl& url, Error* error) const;
    QImage readPreview(const QUrl& url, Error* error = nullptr) const;
    QImage readThumbnail(const QUrl& url, Error* error = nullptr) const;
    // An image decoded from the file's bytes; null when it is none.
    QImage readImage(const QUrl& url, Error* error = nullptr) const;
};
