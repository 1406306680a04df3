/*
 * Turns an interpolation number into a sampler class's name and initialiser, without creating a
 * sampler or touching a buffer.
 */
#include "engine/storage/KivSamplerClassForInterpolation.h"

#include "engine/storage/KivCubicSharpSampler.h"
#include "engine/storage/KivCubicSharperSampler.h"
#include "engine/storage/KivCubicSmoothSampler.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivLinearSampler.h"
#include "engine/storage/KivNearestSampler.h"

namespace {

// The name is kept as a bare pointer, so it must outlive the result, as string literals do.
template <class T>
KivSamplerClass samplerClass(const char* name) {
    // Capturing nothing lets the lambda become the plain function pointer the struct holds; its
    // declared return type converts T's pointer to the base's.
    return {name, [](KivStorage2& storage) -> std::shared_ptr<KivSampler> { return T::initWithStorage(storage); }};
}

}  // namespace

KivSamplerClass KivSamplerClassForInterpolation(int64_t interpolation) {
    switch (interpolation) {
        case KivInterpolationLinear:
            return samplerClass<KivLinearSampler>("KivLinearSampler");
        case KivInterpolationCubicSmooth:
            return samplerClass<KivCubicSmoothSampler>("KivCubicSmoothSampler");
        case KivInterpolationCubicSharp:
            return samplerClass<KivCubicSharpSampler>("KivCubicSharpSampler");
        case KivInterpolationCubicSharper:
            return samplerClass<KivCubicSharperSampler>("KivCubicSharperSampler");
        // Nearest shares this branch with unknown numbers, so the initialiser is never null.
        default:
            return samplerClass<KivNearestSampler>("KivNearestSampler");
    }
}
