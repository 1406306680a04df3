/*
 * Pairs the filter with a clear operation, to which this class passes no settings.
 */
#include "engine/adjustments/KivClearFilter.h"

#include "engine/graph/KivClearOperation.h"

KivClearFilter::KivClearFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivClearOperation::createOperation()) {}
