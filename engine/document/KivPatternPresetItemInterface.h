#pragma once

#include <memory>

class KivStorage2;

// What a pattern fill layer needs of a pattern preset item. The pattern preset
// item (in the presets area, which builds on this one) implements it.
class KivPatternPresetItemInterface {
public:
    virtual ~KivPatternPresetItemInterface() = default;

    // An independent copy of the item, which the layer keeps as its own.
    virtual std::shared_ptr<KivPatternPresetItemInterface> copyItem() const = 0;
    // The pattern tile for drawing at the scale; its mipmapScale is the scale
    // at which it was made.
    virtual std::shared_ptr<KivStorage2> storageForScale(float scale, bool mono, bool invert, bool premultiply) = 0;
    virtual void cleanup() = 0;
};
