#include "app/panels/presets/MVPatternPresetCell.h"

#include "app/panels/presets/MVPatternEditorRootController.h"

// Creates the pattern screen without a parent, leaving its ownership to the caller.
MVImageEditorRootController* MVPatternPresetCell::makeEditorRoot() const { return new MVPatternEditorRootController; }
