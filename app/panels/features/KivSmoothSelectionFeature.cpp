/*
 * Passes the base's radius on to the selection, which smooths itself.
 */
#include "app/panels/features/KivSmoothSelectionFeature.h"

#include "engine/document/KivImageSelect.h"

void KivSmoothSelectionFeature::changeSelection(KivImageSelect& select, int32_t radius) { select.smoothWithRadius(radius); }
