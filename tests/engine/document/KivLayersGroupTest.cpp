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
    if (veil) image->rootLayers()->attachMerger(veil, 2);
    const std::vector<uint8_t> ungrouped = render();
    ASSERT_FALSE(ungrouped.empty());

    const auto group = KivLayersGroup::initWithImage(image);
    image->rootLayers()->detachMerger(shape);
    if (g.backdropInside) {
        image->rootLayers()->detachMerger(backdrop);
        image->rootLayers()->attachMerger(group, 0);
        group->attachMerger(backdrop, 0);
        group->attachMerger(shape, 1);
    } else {
        image->rootLayers()->attachMerger(group, 1);
        group->attachMerger(shape, 0);
    }
    if (veil) {
        image->rootLayers()->detachMerger(veil);
        group->attachMerger(veil, group->numberOfMergers());
    }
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
};

INSTANTIATE_TEST_SUITE_P(Groupings, KivLayersGroupTest, ::testing::ValuesIn(kGroupings),
                         [](const ::testing::TestParamInfo<Grouping>& info) { return info.param.name; });

}  // namespace
