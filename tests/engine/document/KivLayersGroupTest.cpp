#include "EffectPictureTest.h"

#include "engine/document/KivFillEffect.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/properties/KivProperties.h"

#include <ostream>
#include <string>

namespace {

// How the layers of the effect fixture are grouped, and what the top layer
// carries; grouped, the document must look as it does ungrouped.
struct Grouping {
    std::string name;
    int groupBlending;
    // The backdrop is inside the group under the shape, or outside under the group.
    bool backdropInside;
    int shapeBlending;
    float shapeOpacity;
    float shapeFillOpacity;
    bool moreEffects;  // an inner shadow and a stroke besides the drop shadow
    bool veilAbove;    // a translucent layer over the shape, in the group with it
    // The group lies in an outer group of this mode (0: in the document itself).
    int outerBlending = 0;
    bool backdropInOuter = false;  // under the group, in the outer group
    bool veilInOuter = false;      // the veil over the group, in the outer group
    bool masked = false;           // a layer mask over the shape, grouped with it
    // A layer clipped to the (outermost) group, ungrouped to the shape, that
    // covers only the inside of the shape.
    bool clipped = false;
};
void PrintTo(const Grouping& grouping, std::ostream* out) { *out << grouping.name; }

class KivLayersGroupTest : public EffectPictureTest, public ::testing::WithParamInterface<Grouping> {};

// A group composites its children with their effects: a pass-through group as
// if its children lay in the document itself, a normal group, whose children
// are all in normal mode, the same way.
TEST_P(KivLayersGroupTest, GroupedLayersCompositeWithTheirEffectsAsUngrouped) {
    const Grouping& g = GetParam();
    const auto shadow = effect(QStringLiteral("dropShadow"));
    ASSERT_TRUE(shadow);
    shadow->setEffectEnabled(true);
    if (g.moreEffects) {
        effect(QStringLiteral("innerShadow"))->setEffectEnabled(true);
        const auto stroke = effect(QStringLiteral("stroke"));
        stroke->properties()->setInteger(3, "radius");
        stroke->setEffectEnabled(true);
    }
    shape->effects()->fillEffect()->properties()->setInteger(g.shapeBlending, "blending");
    shape->effects()->fillEffect()->properties()->setFloat(g.shapeFillOpacity, "opacity");
    shape->properties()->setFloat(g.shapeOpacity, "opacity");
    const auto veil = g.veilAbove ? KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.1, 0.9, 0.5, 0.3))
                                  : nullptr;
    // White shows the shape, grey half of it, the transparent right side none.
    QImage maskPixels(kWidth, kHeight, QImage::Format_RGBA8888);
    maskPixels.fill(Qt::transparent);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 58; ++x) maskPixels.setPixelColor(x, y, x < 40 ? Qt::white : QColor(128, 128, 128));
    const auto mask = g.masked ? KivLayer3::initWithImage(image, maskPixels, CGPointMake(0, 0)) : nullptr;
    if (mask) {
        image->rootLayers()->attachMerger(mask, 2);
        mask->properties()->setInteger(2, "masking");
    }
    QImage clipPixels(kWidth, kHeight, QImage::Format_RGBA8888);
    clipPixels.fill(Qt::transparent);
    for (int y = 34; y < 48; ++y)
        for (int x = 36; x < 60; ++x) clipPixels.setPixelColor(x, y, QColor::fromRgbF(0.2f, 0.3f, 0.9f, 0.7f));
    const auto clip = g.clipped ? KivLayer3::initWithImage(image, clipPixels, CGPointMake(0, 0)) : nullptr;
    if (clip) {
        image->rootLayers()->attachMerger(clip, 2);
        clip->properties()->setInteger(3, "masking");
    }
    if (veil) image->rootLayers()->attachMerger(veil, image->rootLayers()->numberOfMergers());
    const std::vector<uint8_t> ungrouped = render();
    ASSERT_FALSE(ungrouped.empty());

    for (const auto& layer : {backdrop, shape, mask, clip, veil})
        if (layer) image->rootLayers()->detachMerger(layer);
    const auto group = KivLayersGroup::initWithImage(image);
    const auto outer = g.outerBlending ? KivLayersGroup::initWithImage(image) : nullptr;
    const auto fill = [](const std::shared_ptr<KivGroupMerger>& into, std::initializer_list<std::shared_ptr<KivMerger>> layers) {
        for (const auto& layer : layers)
            if (layer) into->attachMerger(layer, into->numberOfMergers());
    };
    const bool backdropInRoot = !g.backdropInside && !(outer && g.backdropInOuter);
    fill(group, {g.backdropInside ? backdrop : nullptr, shape, mask, outer && g.veilInOuter ? nullptr : veil});
    if (outer) fill(outer, {g.backdropInOuter ? backdrop : nullptr, group, g.veilInOuter ? veil : nullptr});
    fill(image->rootLayers(), {backdropInRoot ? backdrop : nullptr, outer ? outer : group, clip});
    if (outer) outer->effects()->fillEffect()->properties()->setInteger(g.outerBlending, "blending");
    group->effects()->fillEffect()->properties()->setInteger(g.groupBlending, "blending");
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), ungrouped, kWidth, kHeight, 4, 1));
}

const Grouping kGroupings[] = {
    {"PassThroughHoldingBoth", KivBlendingPassThrough, true, KivBlendingNormal, 1, 1, false, false},
    {"NormalHoldingBoth", KivBlendingNormal, true, KivBlendingNormal, 1, 1, false, false},
    {"PassThroughHoldingTheShape", KivBlendingPassThrough, false, KivBlendingNormal, 1, 1, false, false},
    {"NormalHoldingTheShape", KivBlendingNormal, false, KivBlendingNormal, 1, 1, false, false},
    {"PassThroughMoreEffects", KivBlendingPassThrough, true, KivBlendingNormal, 1, 1, true, false},
    {"PassThroughFaded", KivBlendingPassThrough, true, KivBlendingNormal, 0.6f, 0.5f, false, false},
    {"PassThroughUnderAVeil", KivBlendingPassThrough, true, KivBlendingNormal, 1, 1, true, true},
    {"NormalUnderAVeil", KivBlendingNormal, false, KivBlendingNormal, 1, 1, true, true},
    {"PassThroughMultiplyOverOutside", KivBlendingPassThrough, false, KivBlendingMultiply, 0.8f, 1, true, true},
    // The top layer's mask and dissolve.
    {"PassThroughMasked", KivBlendingPassThrough, true, KivBlendingNormal, 1, 1, true, false, 0, false, false, true},
    {"PassThroughMaskedUnderAVeil", KivBlendingPassThrough, false, KivBlendingNormal, 0.7f, 1, false, true, 0, false, false, true},
    {"PassThroughDissolve", KivBlendingPassThrough, true, KivBlendingDissolve, 0.6f, 1, false, false},
    {"PassThroughDissolveOverOutside", KivBlendingPassThrough, false, KivBlendingDissolve, 0.6f, 0.8f, true, false},
    {"PassThroughDissolveUnderAVeil", KivBlendingPassThrough, true, KivBlendingDissolve, 0.6f, 1, true, true},
    {"NormalMasked", KivBlendingNormal, false, KivBlendingNormal, 1, 1, false, false, 0, false, false, true},
    // Groups in groups.
    {"PassThroughInPassThrough", KivBlendingPassThrough, false, KivBlendingNormal, 1, 1, true, false, KivBlendingPassThrough, true},
    {"PassThroughInPassThroughHoldingBoth", KivBlendingPassThrough, true, KivBlendingNormal, 1, 1, false, false, KivBlendingPassThrough},
    {"PassThroughInPassThroughOverOutside", KivBlendingPassThrough, false, KivBlendingMultiply, 0.8f, 0.7f, true, false, KivBlendingPassThrough},
    {"PassThroughInPassThroughUnderAVeil", KivBlendingPassThrough, false, KivBlendingMultiply, 1, 1, true, true, KivBlendingPassThrough, true, true},
    {"PassThroughInPassThroughVeiledInside", KivBlendingPassThrough, false, KivBlendingNormal, 0.8f, 1, true, true, KivBlendingPassThrough, true, false},
    {"PassThroughInPassThroughMaskedDissolve", KivBlendingPassThrough, false, KivBlendingDissolve, 0.6f, 1, true, true, KivBlendingPassThrough, true, true, true},
    {"PassThroughInNormal", KivBlendingPassThrough, false, KivBlendingNormal, 1, 1, true, true, KivBlendingNormal, false, true},
    {"NormalInPassThrough", KivBlendingNormal, false, KivBlendingNormal, 1, 1, true, false, KivBlendingPassThrough, true, true},
    // A layer clipped to the group.
    {"ClippedToPassThrough", KivBlendingPassThrough, false, KivBlendingNormal, 1, 1, false, false, 0, false, false, false, true},
    {"ClippedToNormal", KivBlendingNormal, false, KivBlendingNormal, 0.8f, 1, false, false, 0, false, false, false, true},
    {"ClippedToPassThroughInPassThrough", KivBlendingPassThrough, false, KivBlendingNormal, 1, 1, false, false, KivBlendingPassThrough, false, false, false, true},
    {"ClippedToFadedPassThroughInPassThrough", KivBlendingPassThrough, false, KivBlendingNormal, 0.8f, 0.9f, false, false, KivBlendingPassThrough, false, false, false, true},
    {"ClippedToPassThroughInNormal", KivBlendingPassThrough, false, KivBlendingNormal, 1, 1, false, false, KivBlendingNormal, false, false, false, true},
    {"ClippedToNormalInPassThrough", KivBlendingNormal, false, KivBlendingNormal, 1, 1, false, false, KivBlendingPassThrough, false, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Groupings, KivLayersGroupTest, ::testing::ValuesIn(kGroupings),
                         [](const ::testing::TestParamInfo<Grouping>& info) { return info.param.name; });

// What a group holding the shape alone carries itself: the same effects, mask
// and opacity on the shape ungrouped must give the same picture.
struct GroupOwn {
    std::string name;
    int groupBlending;
    bool moreEffects;  // an inner shadow and a stroke besides the drop shadow
    bool shadow = true;
    bool masked = false;
    float opacity = 1;
    int outerBlending = 0;  // the group lies in an outer group of this mode
};
void PrintTo(const GroupOwn& own, std::ostream* out) { *out << own.name; }

class KivLayersGroupOwnEffectsTest : public EffectPictureTest, public ::testing::WithParamInterface<GroupOwn> {
protected:
    // Puts the row's effects and opacity on `layer` and a mask over it.
    void dress(const std::shared_ptr<KivMerger>& layer) {
        const GroupOwn& g = GetParam();
        const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer->effects());
        ASSERT_TRUE(set);
        if (g.shadow) set->effectForKey(QStringLiteral("dropShadow"))->setEffectEnabled(true);
        if (g.moreEffects) {
            set->effectForKey(QStringLiteral("innerShadow"))->setEffectEnabled(true);
            const auto stroke = set->effectForKey(QStringLiteral("stroke"));
            stroke->properties()->setInteger(3, "radius");
            stroke->setEffectEnabled(true);
        }
        layer->properties()->setFloat(g.opacity, "opacity");
        if (!g.masked) return;
        // White shows, grey half, the transparent right side nothing.
        QImage pixels(kWidth, kHeight, QImage::Format_RGBA8888);
        pixels.fill(Qt::transparent);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < 58; ++x) pixels.setPixelColor(x, y, x < 40 ? Qt::white : QColor(128, 128, 128));
        const auto mask = KivLayer3::initWithImage(image, pixels, CGPointMake(0, 0));
        const auto parent = layer->groupMerger();
        parent->attachMerger(mask, static_cast<std::size_t>(layer->indexInGroup() + 1));
        mask->properties()->setInteger(2, "masking");
    }
};

// A group in any mode shows its own effects and mask, composited as one layer
// from its children; with the shape alone in it, exactly as the shape would.
TEST_P(KivLayersGroupOwnEffectsTest, AGroupsOwnEffectsAndMaskShowAsOnItsLayer) {
    const GroupOwn& g = GetParam();
    dress(shape);
    const std::vector<uint8_t> ungrouped = render();
    ASSERT_FALSE(ungrouped.empty());

    // The same document, with the effects, mask and opacity on a group around the shape.
    while (image->rootLayers()->numberOfMergers() > 1)
        image->rootLayers()->detachMerger(image->rootLayers()->mergerAtIndex(1));
    shape->effects()->cleanup();
    shape->setEffects(KivEffectSet::initWithDictionary({}, shape));
    shape->properties()->setFloat(1, "opacity");
    const auto group = KivLayersGroup::initWithImage(image);
    group->attachMerger(shape, 0);
    const auto outer = g.outerBlending ? KivLayersGroup::initWithImage(image) : nullptr;
    if (outer) {
        outer->attachMerger(group, 0);
        image->rootLayers()->attachMerger(outer, 1);
        outer->effects()->fillEffect()->properties()->setInteger(g.outerBlending, "blending");
    } else {
        image->rootLayers()->attachMerger(group, 1);
    }
    group->effects()->fillEffect()->properties()->setInteger(g.groupBlending, "blending");
    dress(group);
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), ungrouped, kWidth, kHeight, 4, 1));
}

const GroupOwn kGroupOwns[] = {
    {"PassThroughShadow", KivBlendingPassThrough, false},
    {"PassThroughMoreEffects", KivBlendingPassThrough, true},
    {"PassThroughMasked", KivBlendingPassThrough, false, false, true},
    {"PassThroughMaskedWithEffects", KivBlendingPassThrough, true, true, true},
    {"PassThroughFadedWithEffects", KivBlendingPassThrough, true, true, false, 0.6f},
    {"PassThroughInPassThrough", KivBlendingPassThrough, true, true, true, 0.8f, KivBlendingPassThrough},
    {"PassThroughInNormal", KivBlendingPassThrough, false, true, false, 1, KivBlendingNormal},
    {"NormalMoreEffects", KivBlendingNormal, true},
    {"NormalMaskedInPassThrough", KivBlendingNormal, false, true, true, 1, KivBlendingPassThrough},
};

INSTANTIATE_TEST_SUITE_P(Groups, KivLayersGroupOwnEffectsTest, ::testing::ValuesIn(kGroupOwns),
                         [](const ::testing::TestParamInfo<GroupOwn>& info) { return info.param.name; });

}  // namespace
