#pragma once

#include <cstdint>
#include <memory>

class KivSampler;
class KivStorage2;

// A sampler class chosen by interpolation number: its name and its initialiser.
struct KivSamplerClass {
    const char* name = nullptr;
    std::shared_ptr<KivSampler> (*initWithStorage)(KivStorage2& storage) = nullptr;
};

// 1 nearest, 2 linear, 3 cubic smooth, 4 cubic sharp, 5 cubic sharper; any other
// number nearest.
KivSamplerClass KivSamplerClassForInterpolation(int64_t interpolation);
