#include "app/panels/features/KivBlurSelectionFeature.h"

#include "engine/document/KivImageSelect.h"

void KivBlurSelectionFeature::buildProperties() {
    KivChangeSelectionFeature::buildProperties();
    // A finer radius of at most 100 takes the base's place.
    addRadiusProperty(100, 2);
}

void KivBlurSelectionFeature::changeSelection(KivImageSelect& select, int32_t radius) { select.blurWithRadius(radius); }
