/*
 * Selects the operation that merges an eraser stroke into its layer.
 */
#include "engine/brush/KivEraserDrawable.h"

#include "engine/graph/KivEraserMergeOperation.h"

KivOperationClassRef KivEraserDrawable::mergeNodeOperation() {
    return KivOperationClassRef::of<KivEraserMergeOperation>();
}
