#pragma once

#include <functional>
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

    // The pattern a new pattern overlay is given when it is first switched on,
    // from the maker the pattern library installs; none while no maker is
    // installed (tests install none, or take theirs back with an empty one).
    using Maker = std::function<std::shared_ptr<KivPatternPresetItemInterface>()>;
    static std::shared_ptr<KivPatternPresetItemInterface> defaultPattern();
    static void setDefaultPatternMaker(Maker maker);
};
