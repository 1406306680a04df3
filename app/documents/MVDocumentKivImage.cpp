/*
 * Adapts a KivImage3 to the interface the document works with, mostly by handing each call
 * straight to the engine image it shares ownership of. What it adds is error handling around
 * reading and writing, and one answer drawn from the engine's many edit flags. Objects are made
 * only through initWithKivImage, which refuses null, so the forwarding methods use image_ without
 * checking it.
 */
#include "app/documents/MVDocumentKivImage.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivRootLayers.h"
#include "foundation/MVDocumentError.h"

std::shared_ptr<MVDocumentKivImage> MVDocumentKivImage::initWithKivImage(std::shared_ptr<KivImage3> image) {
    if (!image) return nullptr;
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<MVDocumentKivImage>(new MVDocumentKivImage(std::move(image)));
}

std::shared_ptr<MVDocumentImage> MVDocumentKivImage::read(const QVariantMap& dictionary, const QUrl& url,
                                                          Error* error) {
    // Success is judged by this error and not by the returned pointer, so the outcome is known
    // whether or not the caller passed one to fill.
    Error local;
    auto image = KivImage3::initWithDictionary(dictionary, url, &local);
    if (local) {
        MVChainError(error, local);
        // A description that is not a document builds nothing worth keeping.
        image->cleanup();
        return nullptr;
    }
    return initWithKivImage(std::move(image));
}

QVariantMap MVDocumentKivImage::dictionaryValue() const { return image_->dictionaryValue(); }

QString MVDocumentKivImage::identifier() const {
    // Without root layers the identifier is an empty string.
    return image_->rootLayers() ? image_->rootLayers()->identifier() : QString();
}

void MVDocumentKivImage::writeToURL(const QUrl& url, const QUrl& originalContentsURL, Error* error) {
    Error local;
    // A false result that brings no error gets a general write error, so a failed write is never
    // silent; an error that was set is kept as it is.
    if (!image_->writeToURL(url, originalContentsURL, &local) && !local)
        local = MVDocumentError(MVDocumentErrorCouldNotWriteFile);
    if (local) MVChainError(error, local);
}

bool MVDocumentKivImage::foundLayerFilesChangedOnDisk() const { return image_->foundLayerFilesChangedOnDisk(); }

void MVDocumentKivImage::writtenLayerFilesDidBecomeSaved(bool saved) { image_->writtenLayerFilesDidBecomeSaved(saved); }

std::optional<Error> MVDocumentKivImage::error() const { return image_->error(); }

QImage MVDocumentKivImage::getOSImageWithMaxSize(CGSize size, double maxScale) {
    return image_->getOSImageWithMaxSize(size, maxScale);
}

QImage MVDocumentKivImage::getUnscaledOSImageWithMinSize(CGSize minSize) {
    return image_->getUnscaledOSImageWithMinSize(minSize);
}

QImage MVDocumentKivImage::getOSImageWithExactSize(CGSize size, double maxScale, bool fill) {
    return image_->getOSImageWithExactSize(size, maxScale, fill);
}

CGSize MVDocumentKivImage::size() const { return image_->size(); }

std::shared_ptr<UndoManager> MVDocumentKivImage::undoManager() const { return image_->undoManager(); }

bool MVDocumentKivImage::hasActiveLayer() const { return image_->hasActiveLayer(); }

void MVDocumentKivImage::updateActiveLayer() { image_->updateActiveLayer(); }

bool MVDocumentKivImage::isEditingInProgress() const {
    // One flag is enough: typing alone, with the other ten false, gives true.
    const KivImage3::EditState& state = image_->editState();
    return state.transforming || state.elastifying || state.movingLayerPart || state.specialTransforming ||
           state.filtering || state.quickAdjusting || state.layerAdjusting || state.featuring || state.operating ||
           state.editingLayerEffects || state.typing;
}

void MVDocumentKivImage::cleanup() { image_->cleanup(); }
