#include "app/panels/features/KivBorderSelectionFeature.h"

#include "engine/document/KivImageSelect.h"

void KivBorderSelectionFeature::buildProperties() {
    KivChangeSelectionFeature::buildProperties();
    // A finer radius of at most 100 takes the base's place.
    addRadiusProperty(100, 2);
}

void KivBorderSelectionFeature::changeSelection(KivImageSelect& select, int32_t radius) { select.borderWithRadius(radius); }
