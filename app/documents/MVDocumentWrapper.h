#pragma once

#include "platform/FileWrapper.h"

#include <QImage>

#include <memory>

class MVDocumentImage;

// Builds the in-memory part of a package: "Data" and "QuickLook". The layer
// files are written by the image once the package is on disk.
class MVDocumentWrapper {
public:
    // The "Data" directory ("data.json" and "DocumentIdentifier"); also makes
    // sure the package holds a "Layers" directory. Empty when the image's
    // description is not a JSON object (such a package fails to open).
    std::shared_ptr<FileWrapper> wrapKivImage(const MVDocumentImage& image,
                                              const std::shared_ptr<FileWrapper>& intoDocumentFileWrapper) const;
    // The "QuickLook" directory: "Preview.png" and "Thumbnail.png", each left
    // out when its image is null.
    std::shared_ptr<FileWrapper> wrapPreview(const QImage& preview, const QImage& andThumbnail,
                                             const std::shared_ptr<FileWrapper>& intoDocumentFileWrapper) const;
};
