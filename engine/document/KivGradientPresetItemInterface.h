#pragma once

#include <functional>
#include <memory>

class KivPresetItem;
class KivStorage2;

// What a gradient fill layer needs of a gradient preset item. The gradient
// preset item (in the presets area, which builds on this one) implements it.
class KivGradientPresetItemInterface {
public:
    virtual ~KivGradientPresetItemInterface() = default;

    // An independent copy of the item, which the layer keeps as its own.
    virtual std::shared_ptr<KivGradientPresetItemInterface> copyItem() const = 0;
    // The colour strip the gradient operation reads as its auxiliary input.
    virtual std::shared_ptr<KivStorage2> storage() = 0;
    virtual void cleanup() = 0;
    // Whether one of the gradient's colour stops holds the colour item (an
    // edit of it then changes the gradient).
    virtual bool hasColorStopForColorItem(const KivPresetItem&) const { return false; }

    // The gradient a new gradient overlay starts with (black to white), from
    // the maker the gradient library installs; none while no maker is
    // installed (tests install none, or take theirs back with an empty one).
    using Maker = std::function<std::shared_ptr<KivGradientPresetItemInterface>()>;
    static std::shared_ptr<KivGradientPresetItemInterface> defaultGradient();
    static void setDefaultGradientMaker(Maker maker);
};
