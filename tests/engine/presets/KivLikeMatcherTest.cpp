/*
 * Exercises the wildcard matcher and the brush sample lookup that takes such patterns. A star
 * stands for any run of characters, including none, and a question mark for exactly one; the whole
 * text has to match, without regard to case or diacritics. One table covers the meaning, a second
 * one covers patterns that are costly for a careless matcher, and the last test covers the order
 * in which samples are searched.
 */
#include "engine/presets/KivLikeMatcher.h"

#include "engine/presets/KivBrushPresetItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The strings are UTF-8 and are decoded as such in the loop, since some rows contain accented and
// Greek letters.
struct LikeCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(KivLikeMatcher, MatchesWholeTextsWithStarsAndQuestionMarks) {
    const std::vector<LikeCase> cases = {
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"???", "abc", true},
        {"a*c", "ac", true},
        {"a*c", "abbbc", true},
        {"a*c", "abbbcd", false},
        {"*b*", "abc", true},
        {"*x*", "abc", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"ab*ba", "aba", false},  // the start and end do not share characters
        {"*aab", "aaab", true},
        {"*a?a*", "xxbaxa", true},
        {"BRUSH", "brush", true},       // case
        {"Cafe", "Café", true},         // diacritics
        {"ÉTÉ-?", "ete-1", true},
        {"ΣΟΦΊΑ", "σοφια", true},      // other scripts
        {"a.b", "axb", false},          // no other pattern characters
        {"a[bc]", "ab", false},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(KivLikeMatcher(QString::fromUtf8(c.pattern)).matches(QString::fromUtf8(c.text)), c.matches)
            << c.pattern << " LIKE " << c.text;
}

// Patterns that drive a backtracking matcher into exponential or quadratic
// time. Each must finish at once; the sanitizers' slowdown leaves room for
// nothing worse than linear.
TEST(KivLikeMatcher, HostilePatternsFinishInLinearTime) {
    // The text holds no b, so a pattern that needs one can only fail, and a matcher that retries
    // every split finds that out very late. For the star followed by 3000 times "a?" and a b,
    // trying each start compares about 6000 characters at nearly 200000 positions, over a billion
    // steps.
    const QString longText = QString(200000, QLatin1Char('a'));
    const std::vector<std::pair<QString, bool>> cases = {
        {QString(10000, QLatin1Char('*')), true},
        {QString(10000, QLatin1Char('*')) + QLatin1Char('b'), false},
        {QStringLiteral("*a").repeated(5000) + QLatin1Char('b'), false},
        {QStringLiteral("*?").repeated(5000) + QStringLiteral("*b"), false},
        {QStringLiteral("a").repeated(5000) + QLatin1Char('*') + QStringLiteral("a").repeated(5000), true},
        {QStringLiteral("*") + QStringLiteral("a?").repeated(3000) + QStringLiteral("b*"), false},
        {QString(200000, QLatin1Char('?')), true},
        {QString(200001, QLatin1Char('?')), false},
    };
    // The message shows just the first 20 characters, as the patterns run to 200001.
    for (const auto& [pattern, matches] : cases)
        EXPECT_EQ(KivLikeMatcher(pattern).matches(longText), matches) << pattern.left(20).toStdString();
}

TEST(KivLikeMatcher, TheSampleLookupTakesTheFirstMatchInOrder) {
    const QVariantList samples = {QVariantMap{{"width", 1}}, QVariantMap{{"identifier", "Tip-One"}, {"width", 2}},
                                  QVariantMap{{"identifier", "tip-two"}, {"width", 3}}};
    // The first sample has no identifier and is passed over. Both others match "TIP-*", so width 2
    // shows that the earlier one wins.
    EXPECT_EQ(KivBrushPresetItem::getSampleById("TIP-*", samples).value("width").toInt(), 2);
    EXPECT_EQ(KivBrushPresetItem::getSampleById("*two", samples).value("width").toInt(), 3);
    // Without a star "tip" has to equal the whole identifier, so nothing is found and an empty map
    // comes back.
    EXPECT_TRUE(KivBrushPresetItem::getSampleById("tip", samples).isEmpty());
    // A descriptor's text ends with a NUL the sample's name lacks.
    EXPECT_EQ(KivBrushPresetItem::getSampleById(QStringLiteral("tip-two") + QChar(0), samples).value("width").toInt(), 3);
    EXPECT_TRUE(KivBrushPresetItem::getSampleById(QString(10000, QLatin1Char('*')), {}).isEmpty());
}

}  // namespace
