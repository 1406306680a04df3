#pragma once

#include <array>
#include <cstdint>
#include <memory>

// The seeded random source of brush jitter: the reference MT19937 generator, so a
// seed always yields the same words, with one saved state. Dabs painted for
// predicted touches push the state first and pop it afterwards, so they do not
// use up the numbers of the real stroke. Every draw takes exactly one word.
class KivRandom {
public:
    static constexpr int kStateSize = 624;

    explicit KivRandom(uint32_t seed);
    static std::shared_ptr<KivRandom> initWithSeed(uint32_t seed) { return std::make_shared<KivRandom>(seed); }

    // The next tempered 32-bit word.
    uint32_t nextInt();
    // (word mod 100000) / 99999: 100000 evenly spaced values from 0 to 1, both included.
    float nextFloat01();
    // In [−1, 1].
    float nextFloatMin1Plu1();
    // (max − min) × nextFloat01 + min.
    float nextFloatMin(float min, float max);
    // +1 for an even word, −1 for an odd one.
    float nextSign();
    // The low bit of the word.
    bool nextBool();

    // Saves the state when nothing is saved yet (a second push keeps the first point).
    void pushSeed();
    // Restores the saved state and forgets it; nothing when none is saved.
    void popSeed();
    bool pushed() const { return pushed_; }

    // Refills the whole state (the reference generator's twist).
    void generateNumbers();

private:
    std::array<uint32_t, kStateSize> mt_{};
    int ix_ = 0;
    bool pushed_ = false;
    std::array<uint32_t, kStateSize> mtPushed_{};
    int ixPushed_ = 0;
};
