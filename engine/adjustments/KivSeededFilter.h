#pragma once

#include "engine/adjustments/KivFilterable.h"

// A filter whose operation draws its randomness from a hash of the document
// location and a seed. The seed is drawn once when the filter opens
// (randomUnitFraction, which follows the C library's generator), so the
// preview, every tile and the applied layer show one pattern and the next
// opening another.
class KivSeededFilter : public KivFilterable {
public:
    KivSeededFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    float randomSeed() const { return randomSeed_; }

protected:
    // Gives the operation the seed as its "randomSeed".
    void passRandomSeed(KivOperation2& operation) const;

private:
    float randomSeed_;
};
