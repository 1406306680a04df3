/*
 * Supplies the bumpmap operation to the relief filter base, along with the image and layer.
 */
#include "engine/adjustments/KivBumpmapFilter.h"

#include "engine/graph/KivBumpmapOperation.h"

KivBumpmapFilter::KivBumpmapFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivReliefFilter(std::move(image), std::move(layer), KivBumpmapOperation::createOperation()) {}
