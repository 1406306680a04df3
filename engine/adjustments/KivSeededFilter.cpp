/*
 * The seed is drawn in the constructor and not changed afterwards, so passRandomSeed can run at
 * any parameter update without altering the pattern.
 */
#include "engine/adjustments/KivSeededFilter.h"

#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "platform/CRandom.h"

KivSeededFilter::KivSeededFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), randomSeed_(randomUnitFraction()) {}

void KivSeededFilter::passRandomSeed(KivOperation2& operation) const {
    operation.setParameter(randomSeed_, KivParameterKey::randomSeed);
}
