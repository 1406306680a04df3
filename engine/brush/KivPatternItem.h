#pragma once

#include <functional>
#include <memory>

class KivStorage2;

// What the pattern fills need of a pattern preset: a pixel form of the pattern
// for a scale and whether two patterns are the same. The pattern presets
// implement it and install the maker of the default pattern.
class KivPatternItem {
public:
    virtual ~KivPatternItem() = default;

    // The pattern tile with a border of one pixel on every side, picked from the
    // item's reduced copies for the scale (its mipmapScale tells which), one
    // component when mono, inverted when invert, premultiplied when premultiply.
    // The item owns it; null when it has none.
    virtual std::shared_ptr<KivStorage2> storageForScale(double scale, bool mono, bool invert, bool premultiply) = 0;
    virtual bool isEqualToPatternItem(const KivPatternItem& other) const = 0;
    // An independent copy.
    virtual std::shared_ptr<KivPatternItem> copyPatternItem() const = 0;

    // The default pattern of the installed maker; null until the pattern library installs one.
    using Maker = std::function<std::shared_ptr<KivPatternItem>()>;
    static std::shared_ptr<KivPatternItem> defaultPattern() { return maker() ? maker()() : nullptr; }
    static void setDefaultPatternMaker(Maker maker) { KivPatternItem::maker() = std::move(maker); }
    // Forgets the installed maker; for tests.
    static void resetDefaultPatternMaker() { maker() = nullptr; }

private:
    static Maker& maker() {
        static Maker installed;
        return installed;
    }
};
