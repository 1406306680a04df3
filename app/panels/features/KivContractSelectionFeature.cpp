/*
 * Passes the base's radius on to the selection, which contracts itself.
 */
#include "app/panels/features/KivContractSelectionFeature.h"

#include "engine/document/KivImageSelect.h"

void KivContractSelectionFeature::changeSelection(KivImageSelect& select, int32_t radius) { select.contractWithRadius(radius); }
