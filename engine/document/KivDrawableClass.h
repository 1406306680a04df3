#pragma once

#include "engine/document/KivDrawableMerger.h"

#include <QString>

#include <memory>

// The drawable kinds by name: a tool names the class of drawable it paints
// through, and the document makes the active raster layer's drawable with the
// maker registered under that name. The brush area registers its drawables
// when it starts. Main thread only.
class KivDrawableClass {
public:
    using Maker = KivLoadContentMerger::DrawableClass;

    // Registers the drawable class T under the name; a later registration of
    // the same name replaces the earlier one.
    template <class T>
    static void registerClass(const QString& name) {
        registerMaker(name, [](const std::shared_ptr<KivMergerImage>& image,
                               const std::shared_ptr<KivLoadContentMerger>& layer, int64_t format) {
            auto drawable = std::make_shared<T>();
            drawable->initWithLayer(image, layer, format);
            return std::static_pointer_cast<KivDrawableMerger>(drawable);
        });
    }
    static void registerMaker(const QString& name, Maker maker);
    static void unregisterClass(const QString& name);
    // The maker of that name; an empty function for a name nobody registered.
    static Maker classNamed(const QString& name);
};
