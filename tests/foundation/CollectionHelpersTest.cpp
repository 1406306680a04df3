/*
 * Pins down how small free helpers for strings, lists and text-attribute maps treat edge cases:
 * empty input, indexes out of range, repeated elements and clashing keys. The tests share no state
 * and build their input in place. Lookups that may find nothing are compared directly with a plain
 * value or std::nullopt, so one expectation covers both presence and content.
 */
#include "foundation/NSArrayAdditions.h"
#include "foundation/NSArrayCircular.h"
#include "foundation/NSDictionaryTextAttributes.h"
#include "foundation/NSStringAdditions.h"
#include "foundation/NSStringReplace.h"

#include <gtest/gtest.h>

namespace {

TEST(NSStringAdditions, OnlyNullAndEmptyAreEmpty) {
    EXPECT_TRUE(isEmptyString(QString()));
    EXPECT_TRUE(isEmptyString(QString("")));
    EXPECT_FALSE(isEmptyString(QString(" ")));
}

TEST(NSStringReplace, RemovesTextBetweenPairsOfTags) {
    struct Case {
        QString text, tag, expected;
    };
    // Tags switch removal on and off: in a#b#c#d the pieces a and c stay while b and d go, though
    // the last tag has no partner. An empty tag removes nothing.
    const Case cases[] = {
        {"a#b#c#d", "#", "ac"},
        {"a#b", "#", "a"},
        {"plain", "#", "plain"},
        {"", "#", ""},
        {"keep//*drop//*keep", "//*", "keepkeep"},
        {"a#b", "", "a#b"},
    };
    for (const Case& c : cases) EXPECT_EQ(stringByRemovingStringBetweenTags(c.text, c.tag), c.expected) << c.text.toStdString();
}

TEST(NSArrayAdditions, SafeIndexing) {
    const QList<QString> abc{"a", "b", "c"};
    EXPECT_EQ(safeObjectAtIndex(abc, 2), "c");
    EXPECT_EQ(safeObjectAtIndex(abc, 3), std::nullopt);
    EXPECT_EQ(safeObjectAtIndex(abc, -1), std::nullopt);
    EXPECT_EQ(secondObject(abc), "b");
    EXPECT_EQ(thirdObject(QList<QString>{"a", "b"}), std::nullopt);
    EXPECT_EQ(penultimateObject(abc), "b");
    EXPECT_EQ(penultimateObject(QList<QString>{"a"}), std::nullopt);
    EXPECT_EQ(penultimateObject(QList<QString>{}), std::nullopt);
}

TEST(NSArrayAdditions, RemovingAndCommonElements) {
    const QList<int> list{1, 2, 3, 2, 4};
    EXPECT_EQ(arrayByRemovingObjectsFromArray(list, {2, 9}), (QList<int>{1, 3, 4}));
    // Sorting makes the check independent of the order of the result; the repeated 2 must still
    // appear once.
    QList<int> common = objectsCommonWithArray(list, {4, 2, 2, 7});
    std::sort(common.begin(), common.end());
    EXPECT_EQ(common, (QList<int>{2, 4}));
}

TEST(NSArrayAdditions, ContainsStringSkipsOtherKinds) {
    const QVariantList mixed{1, QString("1"), 2.5, QString("done")};
    EXPECT_TRUE(containsString(mixed, "done"));
    EXPECT_TRUE(containsString(mixed, "1"));
    // The double 2.5 is not turned into text for the comparison.
    EXPECT_FALSE(containsString(mixed, "2.5"));
    EXPECT_FALSE(containsString({}, "x"));
}

TEST(NSArrayCircular, StepsWrapAround) {
    const QList<QString> abc{"a", "b", "c"};
    EXPECT_EQ(nextObjectForIndex(abc, 0), "b");
    EXPECT_EQ(nextObjectForIndex(abc, 2), "a");
    // An index past the end counts as the last one instead of being reduced modulo 3, since (7 +
    // 1) % 3 would give "c".
    EXPECT_EQ(nextObjectForIndex(abc, 7), "a");
    EXPECT_EQ(previousObjectForIndex(abc, 2), "b");
    EXPECT_EQ(previousObjectForIndex(abc, 0), "c");
    EXPECT_EQ(previousObjectForIndex(abc, 7), "c");
    EXPECT_EQ(nextObjectForIndex(QList<QString>{}, 0), std::nullopt);
    EXPECT_EQ(previousObjectForIndex(QList<QString>{}, 0), std::nullopt);
}

TEST(NSDictionaryTextAttributes, ArgumentValuesWin) {
    const QVariantMap merged = replaceTextAttributeValuesFrom({{"font", "A"}, {"size", 12}}, {{"size", 14}, {"colour", "red"}});
    EXPECT_EQ(merged, (QVariantMap{{"font", "A"}, {"size", 14}, {"colour", "red"}}));
}

}  // namespace
