#pragma once

#include "engine/document/KivDrawableMerger.h"
#include "platform/Color.h"

#include <QString>

#include <vector>
#include <memory>
#include <optional>

class KivImage3;
class KivLayer3;
class KivPresetItem;

// What the fill tools share: the active image and its raster layer behind the
// tools' active document, the layer's drawable of the kind a tool drives, the
// colour of a tool's colour object, and the way back to the previous tool.
class KivFillToolSupport {
public:
    // Registers the fill, bucket and gradient drawables under their class names.
    static void registerDrawables();
    // The names registerDrawables uses; for tests that put the registry back.
    static const std::vector<QString>& drawableClassNames();

    // The image of the tools' active document; null without one.
    static std::shared_ptr<KivImage3> activeImage();
    // Its active raster layer; null without one.
    static std::shared_ptr<KivLayer3> activeLayer();
    // The active raster layer's drawable when it is a T; null otherwise.
    template <class T>
    static std::shared_ptr<T> activeDrawable() {
        return std::dynamic_pointer_cast<T>(activeLayerDrawable());
    }
    // The colour of a colour preset item; none for anything else.
    static std::optional<Color> colorOf(const std::shared_ptr<KivPresetItem>& item);
    // Makes the tool that was active before the present one active again.
    static void setActiveToolToPrevious();

private:
    static std::shared_ptr<KivDrawableMerger> activeLayerDrawable();
};
