#pragma once

#include "app/documents/MVDocumentImage.h"

#include <memory>

class KivImage3;

// The document object's image when it is the engine's: a package's
// description and layer files are read into a KivImage3, and the KivImage3
// writes its description and layer files back. The reader of packages unless
// another one is installed.
class MVDocumentKivImage : public MVDocumentImage {
public:
    static std::shared_ptr<MVDocumentKivImage> initWithKivImage(std::shared_ptr<KivImage3> image);
    // The image of a package's description, or null when there is none to show
    // (error 105 and the like, in `error`). A recoverable problem stays in error().
    static std::shared_ptr<MVDocumentImage> read(const QVariantMap& dictionary, const QUrl& url, Error* error);

    std::shared_ptr<KivImage3> kivImage() const override { return image_; }

    QVariantMap dictionaryValue() const override;
    QString identifier() const override;
    void writeToURL(const QUrl& url, const QUrl& originalContentsURL, Error* error) override;
    bool foundLayerFilesChangedOnDisk() const override;
    void writtenLayerFilesDidBecomeSaved(bool saved) override;
    std::optional<Error> error() const override;
    QImage getOSImageWithMaxSize(CGSize size, double maxScale) override;
    QImage getUnscaledOSImageWithMinSize(CGSize minSize) override;
    QImage getOSImageWithExactSize(CGSize size, double maxScale, bool fill) override;
    CGSize size() const override;
    std::shared_ptr<UndoManager> undoManager() const override;
    bool hasActiveLayer() const override;
    void updateActiveLayer() override;
    bool isEditingInProgress() const override;
    void cleanup() override;

private:
    explicit MVDocumentKivImage(std::shared_ptr<KivImage3> image) : image_(std::move(image)) {}

    std::shared_ptr<KivImage3> image_;
};
