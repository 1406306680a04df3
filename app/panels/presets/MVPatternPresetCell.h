#pragma once

#include "app/panels/presets/MVImagePresetCell.h"

// A row editing a pattern object of a property set (a fill's or a brush
// texture's pattern); it opens the pattern editor screen.
class MVPatternPresetCell : public MVImagePresetCell {
public:
    using MVImagePresetCell::MVImagePresetCell;

protected:
    MVImageEditorRootController* makeEditorRoot() const override;
};
