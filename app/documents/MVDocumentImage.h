#pragma once

#include "platform/CGSize.h"
#include "platform/Error.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KivImage3;
class UndoManager;

// What the document object needs of its engine image: the description and
// the layer files written into a package, the preview renderings, and the
// image read back from a package. MVDocumentKivImage fills it with the
// engine's document; tests may install another reader.
class MVDocumentImage {
public:
    using Reader = std::function<std::shared_ptr<MVDocumentImage>(const QVariantMap& dictionary, const QUrl& url,
                                                                  Error* error)>;

    virtual ~MVDocumentImage() = default;

    // Builds an image from a package's description, reading the layer files
    // from its "Layers" folder; `error` is never null. A recoverable problem
    // (a missing layer file, missing fonts) is kept in the image's error().
    static std::shared_ptr<MVDocumentImage> initWithDictionary(const QVariantMap& dictionary, const QUrl& url,
                                                               Error* error);
    // Installs what builds images from packages; null goes back to the engine's document.
    static void setReader(Reader reader);

    // A document image over an engine image, as new documents get one; null without an image.
    using Maker = std::function<std::shared_ptr<MVDocumentImage>(std::shared_ptr<KivImage3> image)>;
    static std::shared_ptr<MVDocumentImage> initWithKivImage(std::shared_ptr<KivImage3> image);
    // Installs what wraps the images of new documents; null goes back to the engine's document.
    static void setMaker(Maker maker);
    // The engine image behind it; null for images that have none.
    virtual std::shared_ptr<KivImage3> kivImage() const { return nullptr; }

    // The JSON-compatible description written as "data.json".
    virtual QVariantMap dictionaryValue() const = 0;
    // The root layer group's identifier, written as "DocumentIdentifier".
    virtual QString identifier() const = 0;
    // Writes the layer files into "Layers" (and the selection into
    // "Selection") of the package at `url`, copying unchanged ones from
    // `originalContentsURL` when that is a package; errors go into `error`.
    virtual void writeToURL(const QUrl& url, const QUrl& originalContentsURL, Error* error) = 0;
    // The last writeToURL found a layer file of `originalContentsURL` changed
    // since the document last read or wrote it, and wrote that layer from memory.
    virtual bool foundLayerFilesChangedOnDisk() const { return false; }
    // The package the last writeToURL filled has replaced the document's file
    // (`saved`), or it has not: only then do its layers count as saved.
    virtual void writtenLayerFilesDidBecomeSaved(bool saved) { (void)saved; }
    // The recoverable problem met while the image was built, if any.
    virtual std::optional<Error> error() const = 0;
    // The composite fitted into `size` at a scale not above `maxScale`.
    virtual QImage getOSImageWithMaxSize(CGSize size, double maxScale) = 0;
    // The composite at a size at least `minSize` in both directions where the
    // image allows, without rescaling; by default the whole composite.
    virtual QImage getUnscaledOSImageWithMinSize(CGSize minSize);
    // Exactly `size`, the composite centred in it, filling it (cut at the
    // sides) with `fill`, else fitted; scaled at most `maxScale`; null for an empty size.
    virtual QImage getOSImageWithExactSize(CGSize size, double maxScale, bool fill);
    virtual CGSize size() const = 0;
    virtual std::shared_ptr<UndoManager> undoManager() const = 0;
    virtual bool hasActiveLayer() const = 0;
    virtual void updateActiveLayer() = 0;
    // A filter, transform, adjustment or other edit is open.
    virtual bool isEditingInProgress() const = 0;
    // Releases the pixel storage and graph.
    virtual void cleanup() = 0;
};
