/*
 * Pins the contents of the fixed option lists: row order, numbers, keys, names, separators and the
 * lookups over them. The two helpers flatten a list into names or numbers, so that a whole list
 * can be compared in one expectation. Separators stay in both results, which makes section breaks
 * part of what is compared. The lists are compared by address as well as by content, so each
 * accessor has to return the same object on every call.
 */
#include "engine/properties/KivOptionLists.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

QStringList namesOf(const KivOptionList& list) {
    QStringList names;
    for (const auto& row : list.rows) names << row.name;
    return names;
}

// A separator contributes -1, so the expected vectors show where each section ends.
std::vector<int> numbersOf(const KivOptionList& list) {
    std::vector<int> numbers;
    for (const auto& row : list.rows) numbers.push_back(row.number);
    return numbers;
}

}  // namespace

TEST(KivOptionLists, BlendListsHaveTheirLengthsSectionsAndOrder) {
    // The list is held by reference, which keeps its identity and avoids copying the rows.
    struct Case {
        const KivOptionList& list;
        int entries, options, sections;
    };
    // Entries count every row, separators included, so entries = options + sections - 1. The layer
    // list has 27 options in 6 sections: 27 + 5 separators = 32 entries. A list with one section
    // has no separator, which is why 8 entries are 8 options.
    const Case cases[] = {
        {KivOptionLists::layerBlendings(), 32, 27, 6},
        {KivOptionLists::groupBlendings(), 34, 28, 7},
        {KivOptionLists::brushAutosetBlendings(), 34, 28, 7},
        {KivOptionLists::auxStampBlendings(), 8, 8, 1},
        {KivOptionLists::patternBlendings(), 10, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.name.toStdString());
        EXPECT_EQ(int(c.list.rows.size()), c.entries);
        EXPECT_EQ(c.list.optionCount(), c.options);
        EXPECT_EQ(c.list.sectionCount(), c.sections);
        EXPECT_EQ(c.list.itemClassName, "KivBlendingPresetItem");
        EXPECT_EQ(c.list.base, KivOptionList::Base::KeyNumber);
    }

    const auto& layer = KivOptionLists::layerBlendings();
    // The sections hold 2, 5, 5, 7, 4 and 4 options, 27 together, and the numbers run from 1 to 27
    // without a gap.
    EXPECT_EQ(numbersOf(layer), (std::vector<int>{1,  2,  -1, 3,  4,  5,  6,  7,  -1, 8,  9,  10, 11, 12, -1, 13,
                                                  14, 15, 16, 17, 18, 19, -1, 20, 21, 22, 23, -1, 24, 25, 26, 27}));
    EXPECT_EQ(layer.rows[2].key, "Separator");
    EXPECT_EQ(layer.rows[2].name, "Separator");
    EXPECT_EQ(layer.nameForNumber(11), "Linear Dodge - Add");

    // The group list: its own first section, then the layer list unchanged.
    const auto& group = KivOptionLists::groupBlendings();
    EXPECT_EQ(group.rows[0].key, "PassThrough");
    EXPECT_EQ(group.rows[0].name, "Pass Through");
    EXPECT_EQ(group.rows[0].number, 28);
    EXPECT_TRUE(group.rows[1].isSeparator());
    // Skipping the first option and its separator leaves the 32 layer rows, so the two lists have
    // to change together.
    EXPECT_EQ(namesOf(group).mid(2), namesOf(layer));
    EXPECT_EQ(KivOptionLists::brushAutosetBlendings().rows[0].name, "Disabled");
    EXPECT_EQ(KivOptionLists::brushAutosetBlendings().rows[0].number, 31);

    // These numbers are not in ascending order: the order of the rows is what the list shows, and
    // the number is what identifies the mode.
    EXPECT_EQ(numbersOf(KivOptionLists::auxStampBlendings()), (std::vector<int>{4, 3, 5, 6, 10, 13, 19, 29}));
    EXPECT_EQ(numbersOf(KivOptionLists::patternBlendings()), (std::vector<int>{4, 3, 5, 6, 10, 13, 19, 22, 29, 30}));
    EXPECT_EQ(KivOptionLists::patternBlendings().nameForNumber(30), "Height");
}

TEST(KivOptionLists, LookupsFindRowsOnlyForNumbersTheListHolds) {
    struct Case {
        const KivOptionList& list;
        int number;
        std::optional<QString> name;
    };
    // The same number can be present in one list and absent from another: 28 is found in the group
    // list but not in the layer list. An empty optional stands for "no such row", which keeps it
    // apart from a row whose name happens to be empty.
    const Case cases[] = {
        {KivOptionLists::layerBlendings(), 28, std::nullopt},
        {KivOptionLists::groupBlendings(), 28, QStringLiteral("Pass Through")},
        {KivOptionLists::layerBlendings(), -1, std::nullopt},  // separators are no rows
        {KivOptionLists::layerBlendings(), 0, std::nullopt},
        {KivOptionLists::dynamicsSize(), 9, std::nullopt},
        {KivOptionLists::dynamicsSizeStylus(), 9, std::nullopt},
        {KivOptionLists::dynamicsAngle(), 9, std::nullopt},
        {KivOptionLists::dynamicsAngleStylus(), 9, std::nullopt},
        {KivOptionLists::dynamicsAngleStylus(), 13, QStringLiteral("Rotation")},
        {KivOptionLists::toolTypes(), 18, std::nullopt},
        {KivOptionLists::toolTypes(), 8, QStringLiteral("Guidelines")},
        {KivOptionLists::units(), 0, QStringLiteral("px")},
        {KivOptionLists::imageSizes(), 10000, QStringLiteral("This Device")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.list.name).arg(c.number).toStdString());
        EXPECT_EQ(c.list.nameForNumber(c.number), c.name);
    }
}

TEST(KivOptionLists, RowsKeepTheirExactKeysNamesAndOrder) {
    const auto& interpolations = KivOptionLists::interpolations();
    EXPECT_EQ(namesOf(interpolations),
              (QStringList{"Nearest", "Linear", "Cubic Smooth", "CubicSharp", "Cubic Sharper"}));
    // Key and name are separate texts here: the key has no spaces while the name shown for it
    // does.
    EXPECT_EQ(interpolations.rows[2].key, "CubicSmooth");
    EXPECT_EQ(interpolations.rows[4].key, "CubicSharper");

    const auto& tools = KivOptionLists::toolTypes();
    EXPECT_EQ(tools.rows.size(), 30u);
    EXPECT_EQ(tools.separatorCount(), 0);
    // The 30 rows use numbers up to 34, leaving out 18, 23, 24 and 26. Rows are ordered
    // independently of their numbers, so neither the position nor the count can be used to work
    // out a tool type.
    EXPECT_EQ(numbersOf(tools), (std::vector<int>{1,  21, 2,  27, 3,  4, 5,  28, 29, 30, 31, 32, 33, 34, 6,
                                                  17, 19, 20, 25, 7,  8, 9,  10, 11, 12, 22, 13, 14, 15, 16}));

    // Only the units start at 0; the image sizes hold the largest number in their second row.
    for (const KivOptionList* list : KivOptionLists::all()) {
        // Equality in both directions is meant: the units must start at 0, and any other list that
        // does so fails too.
        const bool startsAtZero = list->rows.front().number == 0;
        EXPECT_EQ(startsAtZero, list == &KivOptionLists::units()) << list->name.toStdString();
    }
    const auto& sizes = KivOptionLists::imageSizes();
    EXPECT_EQ(sizes.sectionCount(), 6);
    EXPECT_EQ(sizes.rows[2].number, 10000);
    // Five separators make the six sections. Row indexes count the separators, so the option
    // numbered 4 is row 6.
    EXPECT_EQ(numbersOf(sizes),
              (std::vector<int>{1, -1, 10000, 2, 3, -1, 4, 5, 6, 7, 8, 9, -1, 10, 11, 12, 13, -1, 14, 15, 16, 17, -1,
                                21, 22, 23, 18, 19, 20}));
    EXPECT_EQ(sizes.rows[6].key, "Screen_SVGA");
    EXPECT_EQ(sizes.rows[6].name, "SVGA (800 x 600px @ 72ppi)");

    const auto& moves = KivOptionLists::moveModes();
    EXPECT_EQ(moves.sectionCount(), 2);
    EXPECT_EQ(moves.rows[0].name, "Pick");
    EXPECT_TRUE(moves.rows[1].isSeparator());
    EXPECT_EQ(moves.base, KivOptionList::Base::Plain);

    const auto& ratios = KivOptionLists::aspectRatios();
    EXPECT_EQ(ratios.rows.back().key, "16 : 9");
    EXPECT_EQ(ratios.rows.back().name, "16 : 9");
    EXPECT_EQ(ratios.itemClassName, "KivAspectRatioModePresetItem");
}

TEST(KivOptionLists, EveryListHasItsOwnContainerAndIsFoundByName) {
    // Insertion reports false for a value already in the set, so a repeated container or list name
    // fails at the list that repeats it.
    std::set<QString> containers, names;
    for (const KivOptionList* list : KivOptionLists::all()) {
        EXPECT_TRUE(containers.insert(list->containerClassName).second);
        EXPECT_TRUE(names.insert(list->name).second);
        // Either name leads back to the very same object, not to an equal copy.
        EXPECT_EQ(KivOptionLists::listNamed(list->containerClassName), list);
        EXPECT_EQ(KivOptionLists::listNamed(list->name), list);
        // These three lists have keys that may differ from the shown name, such as "PassThrough"
        // for "Pass Through" or "Screen_SVGA" for a full description. In the others the key is the
        // name, separators included.
        const bool ownKeys = list == &KivOptionLists::groupBlendings() || list == &KivOptionLists::interpolations() ||
                             list == &KivOptionLists::imageSizes();
        for (const auto& row : list->rows) {
            if (!ownKeys) {
                EXPECT_EQ(row.key, row.name) << list->name.toStdString();
            }
        }
    }
    // The total has to be updated whenever a list is added or removed.
    EXPECT_EQ(KivOptionLists::all().size(), 42u);
    EXPECT_EQ(KivOptionLists::listNamed("Nothing"), nullptr);
}

TEST(KivOptionLists, BlendingNamesComeFromTheListsThatOfferTheMode) {
    // No single list offers all of these: 28 is in the group list, 29 and 30 are in the pattern
    // list, and 31 is the brush list's "Disabled". The last two checks take the numbers just
    // outside 1 to 31.
    EXPECT_EQ(KivOptionLists::blendingName(1), "Normal");
    EXPECT_EQ(KivOptionLists::blendingName(27), "Luminosity");
    EXPECT_EQ(KivOptionLists::blendingName(28), "Pass Through");
    EXPECT_EQ(KivOptionLists::blendingName(29), "Linear Height");
    EXPECT_EQ(KivOptionLists::blendingName(30), "Height");
    EXPECT_EQ(KivOptionLists::blendingName(31), "Disabled");
    EXPECT_EQ(KivOptionLists::blendingName(0), std::nullopt);
    EXPECT_EQ(KivOptionLists::blendingName(32), std::nullopt);
}
