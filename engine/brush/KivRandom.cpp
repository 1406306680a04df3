/*
 * Yields pseudo-random words by walking ix_ through the state and refilling it when the index is
 * back at zero. The float, sign and bool helpers are built on nextInt.
 */
#include "engine/brush/KivRandom.h"

namespace {

constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

}  // namespace

KivRandom::KivRandom(uint32_t seed) {
    mt_[0] = seed;
    for (int i = 1; i < kStateSize; ++i) {
        const uint32_t previous = mt_[std::size_t(i - 1)];
        mt_[std::size_t(i)] = 1812433253u * (previous ^ (previous >> 30)) + uint32_t(i);
    }
    ix_ = 0;
}

void KivRandom::generateNumbers() {
    for (int i = 0; i < kStateSize; ++i) {
        const uint32_t y = (mt_[std::size_t(i)] & kUpperMask) | (mt_[std::size_t((i + 1) % kStateSize)] & kLowerMask);
        // The refill works in place and in ascending order: from i = 227 on, the wrapped index
        // reaches words already renewed in this pass.
        uint32_t next = mt_[std::size_t((i + kShift) % kStateSize)] ^ (y >> 1);
        if (y & 1u) next ^= kMatrixA;
        mt_[std::size_t(i)] = next;
    }
}

uint32_t KivRandom::nextInt() {
    // Zero means freshly seeded or all 624 words used; both need a refill first.
    if (ix_ == 0) generateNumbers();
    uint32_t y = mt_[std::size_t(ix_)];
    ix_ = (ix_ + 1) % kStateSize;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

float KivRandom::nextFloat01() {
    // The divisor is one below the modulus so that 1 is reachable: word 99999 gives 1, word 100000
    // gives 0 again.
    return float(nextInt() % 100000u) / 99999.0f;
}

float KivRandom::nextFloatMin1Plu1() {
    return nextFloatMin(-1.0f, 1.0f);
}

float KivRandom::nextFloatMin(float min, float max) {
    return (max - min) * nextFloat01() + min;
}

float KivRandom::nextSign() {
    return (nextInt() % 2u) == 0 ? 1.0f : -1.0f;
}

bool KivRandom::nextBool() {
    return (nextInt() & 1u) != 0;
}

void KivRandom::pushSeed() {
    if (pushed_) return;
    mtPushed_ = mt_;
    ixPushed_ = ix_;
    pushed_ = true;
}

void KivRandom::popSeed() {
    if (!pushed_) return;
    mt_ = mtPushed_;
    ix_ = ixPushed_;
    pushed_ = false;
}
