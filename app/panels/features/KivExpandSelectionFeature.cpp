/*
 * Passes the base's radius on to the selection, which expands itself.
 */
#include "app/panels/features/KivExpandSelectionFeature.h"

#include "engine/document/KivImageSelect.h"

void KivExpandSelectionFeature::changeSelection(KivImageSelect& select, int32_t radius) { select.expandWithRadius(radius); }
