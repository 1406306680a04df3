#pragma once

#include <functional>
#include <memory>

class KivStorage2;

// What the gradient drawable needs of a gradient preset: its colours as a strip
// and whether two gradients are the same. The gradient presets implement it and
// install the maker of the default gradient; tests build strips of their own.
class KivGradientItem {
public:
    virtual ~KivGradientItem() = default;

    // The gradient's colours as 2048 × 2 RGBA pixels: column i holds the
    // position i / 2047, row 0 the high and row 1 the low byte of each 16-bit
    // channel (a channel is (hi × 256 + lo) / 65535). The item owns it; null
    // when it has none.
    virtual std::shared_ptr<KivStorage2> storage() = 0;
    virtual bool isEqualToGradientItem(const KivGradientItem& other) const = 0;
    // An independent copy.
    virtual std::shared_ptr<KivGradientItem> copyGradientItem() const = 0;

    // The default gradient (black to white) of the installed maker; null until
    // the gradient library installs one.
    using Maker = std::function<std::shared_ptr<KivGradientItem>()>;
    static std::shared_ptr<KivGradientItem> defaultGradient() { return maker() ? maker()() : nullptr; }
    static void setDefaultGradientMaker(Maker maker) { KivGradientItem::maker() = std::move(maker); }
    // Forgets the installed maker; for tests.
    static void resetDefaultGradientMaker() { maker() = nullptr; }

private:
    static Maker& maker() {
        static Maker installed;
        return installed;
    }
};
