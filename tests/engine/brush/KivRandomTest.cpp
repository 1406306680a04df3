/*
 * The first tests run the random source in lockstep with std::mt19937, so a draw that takes one
 * word too many or too few shifts every later comparison and fails. Saving and restoring the state
 * is checked by replaying draws. The last two tests compare the falloff table with its closed
 * formula and check the lookup between entries, at the ends and beyond them.
 */
#include "engine/brush/KivGauss.h"
#include "engine/brush/KivRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

TEST(KivRandom, GivesTheReferenceSequence) {
    std::mt19937 reference(5489u);
    KivRandom random(5489u);
    // Both generators give 9999 words here, so the next is the 10000th, which the C++ standard
    // fixes at 4123659995 for seed 5489.
    for (int i = 1; i < 10000; ++i) ASSERT_EQ(random.nextInt(), reference()) << "word " << i;
    EXPECT_EQ(random.nextInt(), 4123659995u);

    std::mt19937 other(123456789u);
    KivRandom seeded(123456789u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(seeded.nextInt(), other());
}

TEST(KivRandom, DerivesEveryDrawFromOneWord) {
    std::mt19937 reference(42u);
    KivRandom random(42u);
    for (int i = 0; i < 500; ++i) {
        // Declarators in one declaration are evaluated left to right, so w0 to w4 are consecutive
        // words in the order of the five calls below.
        const uint32_t w0 = reference(), w1 = reference(), w2 = reference(), w3 = reference(), w4 = reference();
        // Dividing by 99999 rather than 100000 lets the largest remainder, 99999, give exactly 1.
        const float f = float(w0 % 100000u) / 99999.0f;
        ASSERT_EQ(random.nextFloat01(), f);
        ASSERT_EQ(random.nextFloatMin(2.0f, 6.0f), 4.0f * (float(w1 % 100000u) / 99999.0f) + 2.0f);
        ASSERT_EQ(random.nextFloatMin1Plu1(), 2.0f * (float(w2 % 100000u) / 99999.0f) - 1.0f);
        ASSERT_EQ(random.nextSign(), w3 % 2u == 0 ? 1.0f : -1.0f);
        ASSERT_EQ(random.nextBool(), (w4 & 1u) != 0);
    }
}

TEST(KivRandom, FloatsCoverBothEndsOfTheUnitRange) {
    KivRandom random(7u);
    bool sawZero = false, sawOne = false;
    // Each end is one remainder out of 100000, so two million draws should meet it about 20 times.
    for (int i = 0; i < 2'000'000 && !(sawZero && sawOne); ++i) {
        const float v = random.nextFloat01();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sawZero |= v == 0.0f;
        sawOne |= v == 1.0f;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

TEST(KivRandom, PopReturnsToThePushedState) {
    KivRandom random(99u);
    for (int i = 0; i < 700; ++i) random.nextInt();  // across a refill
    random.pushSeed();
    const uint32_t a = random.nextInt(), b = random.nextInt(), c = random.nextInt();
    // These draws pass word 1248, a multiple of the 624-word state, so the pop has to bring back
    // the words and not just a position.
    for (int i = 0; i < 1000; ++i) random.nextInt();
    random.popSeed();
    EXPECT_EQ(random.nextInt(), a);
    EXPECT_EQ(random.nextInt(), b);
    EXPECT_EQ(random.nextInt(), c);

    // A second push keeps the first point.
    KivRandom twice(3u);
    twice.pushSeed();
    const uint32_t first = twice.nextInt();
    twice.pushSeed();
    twice.nextInt();
    twice.popSeed();
    EXPECT_EQ(twice.nextInt(), first);

    // A pop without a push changes nothing.
    KivRandom plain(3u);
    KivRandom popped(3u);
    popped.popSeed();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(popped.nextInt(), plain.nextInt());
}

TEST(KivGauss, FallsFromOneToZeroAlongItsEasing) {
    const KivGauss gauss;
    ASSERT_EQ(gauss.table().size(), std::size_t(16599));
    for (int i : {0, 1, 5000, 16598}) {
        const double u = 1.0 - std::pow(1.0 - (i + 1) / 16600.0, 1.66);
        const double expected = (std::sin((1.0 - u) * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) / 2.0;
        EXPECT_FLOAT_EQ(gauss.table()[std::size_t(i)], float(expected)) << i;
    }
    EXPECT_EQ(gauss.valueFor(0.0f), gauss.table()[0]);
    EXPECT_LE(gauss.valueFor(0.0f), 1.0f);
    EXPECT_GT(gauss.valueFor(0.0f), 0.999f);
    EXPECT_EQ(gauss.valueFor(1.0f), 0.0f);
    float previous = 1.0f;
    for (int i = 0; i <= 100; ++i) {
        const float v = gauss.valueFor(float(i) / 100.0f);
        EXPECT_LE(v, previous);
        previous = v;
    }
    // Halfway between two entries lies halfway between their values.
    const float p = 100.5f / 16598.0f;
    // The fraction is taken from p as stored, because rounding p to float can move the product
    // slightly off 100.5.
    const float k = std::floor(16598.0f * p);
    const float fraction = 16598.0f * p - k;
    EXPECT_NEAR(gauss.valueFor(p),
                gauss.table()[100] + (gauss.table()[101] - gauss.table()[100]) * fraction, 1e-7);
    // Outside the unit range the ends hold.
    EXPECT_EQ(gauss.valueFor(-3.0f), gauss.table()[0]);
    EXPECT_EQ(gauss.valueFor(7.0f), 0.0f);
    EXPECT_EQ(gauss.valueFor(std::nanf("")), gauss.table()[0]);
}

TEST(KivGauss, FixedLengthsHoldTheFalloff) {
    // The length is multiplied by 1.66 and truncated: 100 gives 166, and 3 gives 4.98, hence 4.
    EXPECT_EQ(KivGauss::fixedLengthForLength(100), 166);
    EXPECT_EQ(KivGauss::fixedLengthForLength(3), 4);
    EXPECT_EQ(KivGauss::fixedLengthForLength(0), 0);
}

}  // namespace
