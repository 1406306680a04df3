#pragma once

#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPrepareToBucketFillOperation.h"
#include "engine/storage/KivStorage2.h"

#include <memory>

// The bucket fill's two operations as the benchmarks run them on a layer
// mostly white: the distance to white, then the contiguous hard-edged flood
// from (10, 10) within tolerance 16 into the mask.
inline void configureBucketFill(KivPrepareToBucketFillOperation& prepare, KivBucketFillOperation& fill,
                                const std::shared_ptr<KivStorage2>& layer,
                                const std::shared_ptr<KivStorage2>& distances,
                                const std::shared_ptr<KivStorage2>& mask) {
    prepare.setParameter(Color::whiteColor(), KivParameterKey::seedColor);
    prepare.setInputStorage1(layer);
    prepare.setOutputStorage(distances);
    fill.setParameter(16, KivParameterKey::tolerance);
    fill.setParameter(true, KivParameterKey::contiguous);
    fill.setParameter(int(KivFillEdgeHard), KivParameterKey::edge);
    fill.setParameter(10.0, KivParameterKey::seedX);
    fill.setParameter(10.0, KivParameterKey::seedY);
    fill.setInputStorage1(distances);
    fill.setOutputStorage(mask);
}
