#pragma once

#include "platform/Color.h"

#include <memory>

class KivProperties;
class KivStamp;
class KivStorage2;

// What the brush engine needs of a brush. The brush preset item (in the presets
// area, which builds on this one) implements it; the dab code reads every other
// brush setting by its key from `brushProperties()`.
class KivBrushInterface {
public:
    virtual ~KivBrushInterface() = default;

    // The main tip; the second tip, null when the brush has none.
    virtual std::shared_ptr<KivStamp> stamp() const = 0;
    virtual std::shared_ptr<KivStamp> secondStamp() const = 0;
    // The brush's parameter set (the preset item's own property set).
    virtual std::shared_ptr<KivProperties> brushProperties() const = 0;
    // The colour of the brush's dynamic-colour item, towards which the colour
    // dynamics mix (white when the brush has none).
    virtual Color dynamicPaintColor() const = 0;
    // The pixels of the brush's texture pattern (the first component is
    // read); null while the brush has no pattern with pixels.
    virtual std::shared_ptr<KivStorage2> patternStorage() const { return nullptr; }
};
