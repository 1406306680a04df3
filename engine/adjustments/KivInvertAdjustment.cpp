#include "engine/adjustments/KivInvertAdjustment.h"

#include "engine/graph/KivInvertOperation.h"

#include <bit>
#include <cstring>

namespace {
// The colour bytes of a pixel read as one word, in the machine's byte order.
constexpr uint32_t kColourBits = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
}  // namespace

std::shared_ptr<KivOperation2> KivInvertAdjustment::createAdjustmentOperation() const {
    return KivInvertOperation::createOperation();
}

void KivInvertAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // 255 − v is v with every bit flipped: the three colour bytes of each pixel, alpha kept.
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, rgba + i * 4, 4);
        pixel ^= kColourBits;
        std::memcpy(rgba + i * 4, &pixel, 4);
    }
}
