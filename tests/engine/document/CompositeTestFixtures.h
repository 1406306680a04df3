/*
 * Builds small layer trees for composite tests. painted and group return mergers that are not yet
 * in the document's tree; addToRoot then attaches them and updates the graph, after which layer
 * can look them up by name.
 */
#pragma once

#include "DocumentGraphTest.h"

#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"

// A document on the GL context whose layers a test paints as rectangles of
// one colour, for comparing composites.
class CompositeTest : public DocumentGraphTest {
protected:
    explicit CompositeTest(CGSize size) : DocumentGraphTest(size) {}

    // A raster layer over the document holding the colour in the rectangle only.
    template <class T = KivLayer3>
    std::shared_ptr<T> painted(const QString& name, CGRect rect, const Color& color) {
        auto layer = std::make_shared<T>();
        const CGSize size = image->size();
        // The buffer spans the whole document and starts out clear, so what lies outside the
        // rectangle stays transparent. The fill has to follow this call, since it writes into the
        // buffer the layer has just been given.
        layer->initWithContentMipmapBuffer(image, layer->contentMipmapBufferWithRect(
                                                      CGRectMake(0, 0, size.width, size.height), Color::clearColor(), 5));
        fillWithColor(*layer->contentBuffer()->bufferInLevel(1), color, rect);
        layer->setNameQuiet(name);
        return layer;
    }
    std::shared_ptr<KivLayersGroup> group(const QString& name, const KivImage3::MergerList& children) {
        auto made = KivLayersGroup::initWithImage(image);
        made->setNameQuiet(name);
        // The count is read again for each child, so every one is appended and the list order is
        // kept: three children land at 0, 1 and 2.
        for (const auto& child : children) made->attachMerger(child, made->numberOfMergers());
        return made;
    }
    void addToRoot(const KivImage3::MergerList& mergers) {
        for (const auto& merger : mergers)
            image->rootLayers()->attachMerger(merger, image->rootLayers()->numberOfMergers());
        // One update after the loop covers all the attached mergers.
        image->updateGraph();
    }
    // Returns the first merger with the name, so tests should give their layers distinct names.
    // The result is null when none matches.
    std::shared_ptr<KivMerger> layer(const QString& name) const {
        for (const auto& merger : image->allMergers())
            if (merger->name() == name) return merger;
        return nullptr;
    }
    static void setBlending(KivMerger& merger, int blending) {
        // The merger must have effects with a fill effect, because neither pointer is checked
        // here.
        merger.effects()->fillEffect()->properties()->setInteger(blending, QStringLiteral("blending"));
    }
};
