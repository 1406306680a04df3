#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class KivStorage2;

// The Gaussian falloff the blur passes read: weight i of a blur of `radius`
// pixels, falling to 1/255 at distance radius + 1, in 16 bits (weight 0 is 1).
// The sum of the weights after the first is what the passes divide by.
class KivGaussCurve {
public:
    // At most `maxLength` weights (at least one).
    static std::vector<uint16_t> weights(float radius, int maxLength, float* curveSum);
    // How many weights a blur of that radius has, before the limit.
    static int length(float radius, int maxLength);
    // The weights as a one-row RGBA8 texture: high byte in red, low byte in green. Null when no storage can be made.
    static std::shared_ptr<KivStorage2> storageWithWeights(const std::vector<uint16_t>& weights);
};
