/*
 * Checks how a gradient's stops are stored, sorted, edited and copied, and how edits mark the
 * gradient as changed and drop its lookup table. The helpers build stops and reduce a list to its
 * positions or greys, so that whole lists can be compared in order. Saving goes through
 * dictionaryValue and loading through initWithDictionary, and since saving also sorts the
 * gradient's own lists, a test that looks at the order depends on when it saves. Tests that watch
 * for a dropped table or strip build it first, so that an edit has something to drop.
 */
#include "engine/presets/KivGradientPresetItem.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/properties/KivProperties.h"

#include <gtest/gtest.h>

namespace {

using Gradient = std::shared_ptr<KivGradientPresetItem>;

// All three components are equal, so greysOf can read the grey back from red alone.
std::shared_ptr<KivGradientColorStop> colourStop(double position, double grey) {
    return std::make_shared<KivGradientColorStop>(position, KivColorPresetItem::colorWithRed(grey, grey, grey));
}

std::shared_ptr<KivGradientOpacityStop> opacityStop(double position, double opacity) {
    return std::make_shared<KivGradientOpacityStop>(position, opacity);
}

std::vector<double> positionsOf(const KivGradientPresetItem::ColorStops& stops) {
    std::vector<double> positions;
    for (const auto& stop : stops) positions.push_back(stop->position());
    return positions;
}

std::vector<double> greysOf(const KivGradientPresetItem::ColorStops& stops) {
    std::vector<double> greys;
    // A stop without a colour gives -1, which no real grey between 0 and 1 can be mistaken for.
    for (const auto& stop : stops) greys.push_back(stop->colorItem() ? stop->colorItem()->color().red() : -1);
    return greys;
}

TEST(KivGradientPresetItem, TheDefaultGradientStoresTwoOpaqueStopsFromBlackToWhite) {
    const Gradient gradient = KivGradientPresetItem::defaultGradient();
    const QVariantMap stored = gradient->dictionaryValue();
    EXPECT_FALSE(stored.contains(QStringLiteral("type")));
    EXPECT_FALSE(stored.contains(QStringLiteral("identifier")));
    EXPECT_EQ(stored.value("properties").toMap().value("smooth").toDouble(), 1.0);
    const QVariantList opacities = stored.value("opacityStops").toList();
    ASSERT_EQ(opacities.size(), 2);
    // Comparing whole maps also shows that an opacity stop stores these three keys and no others.
    EXPECT_EQ(opacities[0].toMap(), (QVariantMap{{"position", 0.0f}, {"midpoint", 0.5f}, {"opacity", 1.0}}));
    EXPECT_EQ(opacities[1].toMap().value("position").toDouble(), 1.0);
    const QVariantList colours = stored.value("colorStops").toList();
    ASSERT_EQ(colours.size(), 2);
    const auto black = KivColorPresetItem::initWithDictionary(colours[0].toMap().value("color").toMap());
    const auto white = KivColorPresetItem::initWithDictionary(colours[1].toMap().value("color").toMap());
    ASSERT_TRUE(black && white);
    EXPECT_TRUE(black->isEqualToColor(*KivColorPresetItem::blackColor()));
    EXPECT_TRUE(white->isEqualToColor(*KivColorPresetItem::whiteColor()));

    const Gradient back = KivGradientPresetItem::initWithDictionary(stored);
    ASSERT_TRUE(back);
    // Loading and saving again must neither add nor lose a key, so the two dictionaries are
    // compared in full.
    EXPECT_EQ(back->dictionaryValue(), stored);
}

TEST(KivGradientPresetItem, ListsKeepTheirOrderUntilEditedOrSavedAndEqualPositionsStayInOrder) {
    // The greys 0.1 to 0.5 number the stops in the order given, so stops that share a position can
    // still be told apart after sorting.
    const Gradient gradient = KivGradientPresetItem::initWithOpacityStops(
        {opacityStop(0, 1)},
        {colourStop(0.6, 0.1), colourStop(0.2, 0.2), colourStop(0.4, 0.3), colourStop(0.4, 0.4), colourStop(0.2, 0.5)});
    EXPECT_EQ(positionsOf(gradient->colorStops()), (std::vector<double>{0.6f, 0.2f, 0.4f, 0.4f, 0.2f}));
    // Asking for the dictionary sorts the gradient itself, not just the stored copy, as the check
    // of its own list below shows.
    QVariantMap stored = gradient->dictionaryValue();
    const std::vector<double> sorted{0.2f, 0.2f, 0.4f, 0.4f, 0.6f};
    EXPECT_EQ(positionsOf(gradient->colorStops()), sorted);
    // Equal positions keep their relative order through repeated sorts and saves.
    const std::vector<double> greys = greysOf(gradient->colorStops());
    // The sorted greys are 0.2, 0.5, 0.3, 0.4 and 0.1: at each shared position the stop listed
    // first stays first. The tolerance is just over half an 8-bit level.
    EXPECT_NEAR(greys[0], 0.2, 0.002);
    EXPECT_NEAR(greys[1], 0.5, 0.002);
    // A sort that is not stable might keep equal positions in order once by chance, so sorting and
    // saving are repeated.
    for (int i = 0; i < 3; ++i) {
        gradient->sortStops();
        stored = KivGradientPresetItem::initWithDictionary(stored)->dictionaryValue();
    }
    EXPECT_EQ(greysOf(KivGradientPresetItem::initWithDictionary(stored)->colorStops()), greys);
    EXPECT_EQ(greysOf(gradient->colorStops()), greys);
}

TEST(KivGradientPresetItem, MovingAStopPastItsNeighbourSortsTheListAtOnce) {
    const Gradient gradient = KivGradientPresetItem::defaultGradient();
    const auto middle = gradient->addColorStopAtPosition(0.5f, KivColorPresetItem::redColor());
    const auto first = gradient->colorStops().front();
    EXPECT_EQ(gradient->nextStopAfterStop(*first), middle);
    // The stops were at 0, 0.5 and 1, and moving the first to 0.9 makes the order 0.5, 0.9 and 1.
    // The shared pointer taken above keeps naming the same stop although its index has changed.
    gradient->setPosition(0.9f, *first);
    EXPECT_EQ(gradient->colorStops().front(), middle);
    EXPECT_EQ(gradient->nextStopAfterStop(*middle), first);
    EXPECT_EQ(gradient->previousStopBeforeStop(*middle), nullptr);
    EXPECT_EQ(gradient->nextStopAfterStop(*gradient->colorStops().back()), nullptr);
    // A stop of another gradient is in neither list.
    const auto stranger = colourStop(0.5, 0);
    // A stop is looked up by identity: this one has the same position as the middle stop and is
    // still not found.
    EXPECT_EQ(gradient->nextStopAfterStop(*stranger), nullptr);
}

TEST(KivGradientPresetItem, OnlyRealChangesAreReportedButAnOpacityAlwaysIs) {
    const Gradient gradient = KivGradientPresetItem::defaultGradient();
    const auto opacity = gradient->opacityStops().back();
    const auto colour = gradient->colorStops().back();
    struct Case {
        const char* what;
        std::function<void()> edit;
        bool reported;
    };
    // Setting an equal position or midpoint goes unreported, and so does an edit meant for the
    // other kind of stop. Setting an equal opacity is reported all the same, and so is a deletion
    // that removes nothing.
    const Case cases[] = {
        {"same position", [&] { gradient->setPosition(1.0f, *colour); }, false},
        {"same midpoint", [&] { gradient->setMidPoint(0.5f, *opacity); }, false},
        {"same opacity", [&] { gradient->setOpacity(1.0f, *opacity); }, true},
        {"new midpoint", [&] { gradient->setMidPoint(0.3f, *colour); }, true},
        {"opacity into a colour stop", [&] { gradient->setOpacity(0.2f, *colour); }, false},
        {"colour into an opacity stop",
         [&] { gradient->setColorItem(KivColorPresetItem::redColor(), *opacity); }, false},
        {"deleting a stop not in the list", [&] { gradient->deleteColorStop(*colourStop(0.5, 0)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)gradient->storage();
        // The cases share one gradient, so each begins with a filled strip and a cleared flag.
        // Otherwise a change left over from the case before would be taken for this one's.
        gradient->resetChangedAfterLastLoadOrSave();
        c.edit();
        EXPECT_EQ(gradient->objectChangedFlag(), c.reported);
        EXPECT_EQ(gradient->invalidateTexture(), c.reported);
    }
    // The reported deletion took nothing out, and the opacity is still the one it started with.
    EXPECT_EQ(gradient->colorStops().size(), 2u);
    EXPECT_EQ(opacity->opacity(), 1.0);
}

TEST(KivGradientPresetItem, AColourSharedByTwoGradientsReRendersBoth) {
    const auto shared = KivColorPresetItem::redColor();
    // The shared colour is the first stop of one gradient and the last of the other, so both
    // places are covered.
    const Gradient one = KivGradientPresetItem::initWithColor1(shared, KivColorPresetItem::whiteColor());
    const Gradient two = KivGradientPresetItem::initWithColor1(KivColorPresetItem::blackColor(), shared);
    const Gradient other = KivGradientPresetItem::defaultGradient();
    for (const auto& g : {one, two, other}) g->updateLut();
    // The colour item is edited directly, without a call to either gradient, so each must learn of
    // the change from the item it holds.
    shared->properties()->setFloat(0.0f, QStringLiteral("red"));
    EXPECT_FALSE(one->hasLut());
    EXPECT_FALSE(two->hasLut());
    EXPECT_TRUE(other->hasLut());
    EXPECT_TRUE(one->hasColorStopForColorItem(*shared));
    EXPECT_FALSE(other->hasColorStopForColorItem(*KivColorPresetItem::redColor()));
}

TEST(KivGradientPresetItem, ACopyIsIndependent) {
    const Gradient gradient = KivGradientPresetItem::defaultGradient();
    const Gradient copy = gradient->copyGradient();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->colorStops().front(), gradient->colorStops().front());
    // A copied list of new stops that still shared their colour items would let the edit of green
    // below reach the source.
    EXPECT_NE(copy->colorStops().front()->colorItem(), gradient->colorStops().front()->colorItem());
    copy->setPosition(0.3f, *copy->colorStops().front());
    copy->colorStops().back()->colorItem()->properties()->setFloat(0.0f, QStringLiteral("green"));
    EXPECT_EQ(gradient->colorStops().front()->position(), 0.0f);
    // Comparing with a fresh default gradient shows that neither the moved stop nor the edited
    // colour got through to the source.
    EXPECT_EQ(gradient->dictionaryValue(), KivGradientPresetItem::defaultGradient()->dictionaryValue());
}

TEST(KivGradientPresetItem, AStoredGradientWithoutListsLoadsEmptyAndAStopWithoutColourStaysColourless) {
    const Gradient empty = KivGradientPresetItem::initWithDictionary({{"name", "Bare"}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->colorStops().empty());
    EXPECT_TRUE(empty->opacityStops().empty());
    const Gradient colourless = KivGradientPresetItem::initWithOpacityStops(
        {}, {std::make_shared<KivGradientColorStop>(0.5, nullptr)});
    // Asking an empty list for element 0 gives an empty value, so a missing stop would fail the
    // position check below instead of crashing.
    const QVariantMap stop = colourless->dictionaryValue().value("colorStops").toList().value(0).toMap();
    EXPECT_FALSE(stop.contains("color"));
    // The float and the double 0.5 are the same number, so no tolerance is needed.
    EXPECT_EQ(stop.value("position").toDouble(), 0.5);
}

}  // namespace
