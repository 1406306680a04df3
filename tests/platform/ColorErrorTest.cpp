/*
 * Builds small Color and Error values and reads them back, checking equality, derived values and
 * the out-parameter convention.
 */
#include "platform/Color.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(Color, GreyColoursAnswerTheirGreyAndCompareByModel) {
    const Color grey = Color::colorWithWhite(0.25, 0.5);
    EXPECT_TRUE(grey.isGrey());
    EXPECT_DOUBLE_EQ(grey.red(), 0.25);
    EXPECT_DOUBLE_EQ(grey.green(), 0.25);
    EXPECT_DOUBLE_EQ(grey.blue(), 0.25);
    EXPECT_DOUBLE_EQ(grey.alpha(), 0.5);
    EXPECT_EQ(grey, Color::colorWithWhite(0.25, 0.5));
    // All four components match, yet the two are unequal: a grey and an RGB colour are of
    // different models.
    EXPECT_FALSE(grey == Color::colorWithRed(0.25, 0.25, 0.25, 0.5));
    EXPECT_EQ(Color::colorWithRed(1, 0, 0, 1), Color::colorWithRed(1, 0, 0, 1));
    EXPECT_FALSE(Color::colorWithRed(1, 0, 0, 1) == Color::colorWithRed(1, 0, 0, 0.5));
    EXPECT_TRUE(grey.colorWithAlphaComponent(1).isGrey());
}

TEST(Error, OutParameterAndDescription) {
    Error none;
    EXPECT_FALSE(none.isValid());
    Error out;
    // fill answers false even when it has stored the error, so a failing function can return its
    // result directly.
    EXPECT_FALSE(Error::fill(&out, Error::errorWithDomain("KivTest", 7, "It broke")));
    EXPECT_TRUE(out.isValid());
    EXPECT_EQ(out.code(), 7);
    EXPECT_EQ(out.localizedDescription(), "It broke");
    EXPECT_FALSE(Error::fill(nullptr, out));  // a null out-parameter is allowed
    const Error wrapped("Outer", 1, {}, std::make_shared<Error>(out));
    ASSERT_TRUE(wrapped.underlyingError());
    EXPECT_EQ(wrapped.underlyingError()->domain(), "KivTest");
    // With no description given, the text comes from domain and code; the underlying "It broke"
    // does not replace it.
    EXPECT_EQ(wrapped.localizedDescription(), "Outer error 1");
}

}  // namespace
