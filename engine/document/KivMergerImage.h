#pragma once

#include "engine/document/KivLayerFileRead.h"
#include "engine/properties/KivPropertiesImage.h"
#include "platform/CGSize.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class Error;
class FileWrapper;
class KivMerger;
class KivNode3;

// The document as the nodes of its layer tree see it: its size, the display
// node every change dirties, the graph it reconnects on demand, the active
// layer it recomputes when a layer's selection changes, and the spreading of
// one property value over the selected layers. The document image implements
// it; nodes hold it weakly.
class KivMergerImage : public KivPropertiesImage {
public:
    // The canvas size in pixels.
    virtual CGSize size() const = 0;
    // The node the canvas shows; none before the tree exists.
    virtual std::shared_ptr<KivNode3> displayNode() const = 0;
    // The tree is disconnected and reconnected before the next processing.
    virtual void invalidateGraph() = 0;
    // Recomputes the active layer: the one selected layer, or none.
    virtual void updateActiveLayer() = 0;
    // Every selected layer of the tree, depth first, without `layer`.
    virtual std::vector<std::shared_ptr<KivMerger>> selectedLayersExcludingLayer(const KivMerger* layer) const = 0;
    // Sets `key` to `value` on every given layer that has it, as one undo step.
    virtual void multiSetLayerProperty(const QString& key, float value,
                                       const std::vector<std::shared_ptr<KivMerger>>& layers) = 0;
    // The same with the property of each layer's fill effect.
    virtual void multiSetLayerFillEffectProperty(const QString& key, float value,
                                                 const std::vector<std::shared_ptr<KivMerger>>& layers) {
        (void)key;
        (void)value;
        (void)layers;
    }
    // While on, a layer neither spreads its change nor records it.
    virtual bool multiLayerChangeProperty() const = 0;
    // Reconnects the graph when it was invalidated and pushes changed parameters.
    virtual void updateGraphIfNecessary() = 0;
    // Asks the canvas to redraw (the document's refresh request).
    virtual void refreshCanvas() = 0;
    // The canvas content changed (a thumbnail refresh follows).
    virtual void updateCanvasContent() {}
    // The layers panel redraws its thumbnails.
    virtual void updateLayerThumbnails() {}
    // A layer about to record a step of its own closes an open effects edit
    // first, so that the edit is its own step and the layer's is not lost.
    virtual void applyAndFinishEditingLayerEffects() {}

    // While the document is read from a package: the package folder and the
    // package wrapper the layers read their pixel files from (the wrapper is
    // preferred); none otherwise.
    virtual QUrl documentURL() const { return {}; }
    virtual std::shared_ptr<FileWrapper> fileWrapper() const { return nullptr; }
    // While the document is read from a package folder: the layer file at
    // `path` as already read (and decoded) on the worker pool; none when it
    // was not read ahead, and the layer reads it itself.
    virtual std::optional<KivLayerFileRead> takeLayerFileRead(const QString& path) {
        (void)path;
        return std::nullopt;
    }
    // A layer met a problem that does not stop the document from opening (a
    // missing or unreadable pixel file); it is put in front of the earlier ones.
    virtual void addRecoverableError(const Error& error) { (void)error; }
    // While the document is written: a layer found its file in the previous
    // package changed since the document last read or wrote it.
    virtual void layerFileChangedOnDisk() {}
};
