/*
 * Checks the panels of the retouching tools: which property the second slider binds, what the
 * preview says during a drag, and how the wet paint controls follow their brush. One test goes on
 * to the pixels: it sets a strength in the panel, lays a dab on the document's layer, compares the
 * result with a formula and undoes it. Tools are activated first, and panels and controls are then
 * looked up through the host.
 */
#include "DocumentOptionsFixtures.h"

#include "app/controls/MVActionButton.h"
#include "app/controls/MVSwitch.h"
#include "app/panels/options/MVBlurToolController.h"
#include "app/panels/options/MVCloneToolController.h"
#include "app/panels/options/MVDodgeBurnToolController.h"
#include "app/panels/options/MVWetPaintToolController.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "tests/support/ImageComparison.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

using optionsfixtures::DocumentOptionsTest;
using optionsfixtures::NotificationLog;

class MVRetouchToolControllersTest : public DocumentOptionsTest {
protected:
    std::shared_ptr<MVPaintToolController> panel() const {
        return std::dynamic_pointer_cast<MVPaintToolController>(host->toolController());
    }
    // Finds a control by its object name inside the current panel's view. Null when the panel is
    // no paint panel or has no such child of that type, which the caller must check.
    template <class Control>
    Control* control(const char* name) const {
        return panel() ? panel()->view()->findChild<Control*>(QString::fromLatin1(name)) : nullptr;
    }
    static std::shared_ptr<KivProperties> brushOf(const KivTool& tool) {
        const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(tool.brush());
        return brush ? brush->brushProperties() : nullptr;
    }
};

// Each panel's second slider is bound by its name, and dragging it to 0.25
// shows the panel's caption with the tip at alpha 0.25; the blur panel's
// strength slider shows nothing.
TEST_F(MVRetouchToolControllersTest, TheSecondSliderBindsByNameAndCaptionsThePreviewPerPanel) {
    struct Case {
        const char* tool;
        // A reference is enough, as type_info objects live as long as the program.
        const std::type_info& panel;
        const char* slider;
        const char* key;
        const char* caption;  // none: no preview
    };
    const Case cases[] = {
        {"KivCloneTool", typeid(MVCloneToolController), "opacitySlider", "opacity", "Opacity: 25 %"},
        {"KivHealTool", typeid(MVCloneToolController), "opacitySlider", "opacity", "Opacity: 25 %"},
        {"KivDodgeTool", typeid(MVDodgeBurnToolController), "flowSlider", "flow", "Strength: 25 %"},
        {"KivBurnTool", typeid(MVDodgeBurnToolController), "flowSlider", "flow", "Strength: 25 %"},
        {"KivSpongeTool", typeid(MVDodgeBurnToolController), "flowSlider", "flow", "Strength: 25 %"},
        {"KivWetPaintTool", typeid(MVWetPaintToolController), "flowSlider", "flow", "Flow: 25 %"},
        {"KivBlurTool", typeid(MVBlurToolController), "strengthSlider", "strength", nullptr},
        {"KivSharpenTool", typeid(MVBlurToolController), "strengthSlider", "strength", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto tool = activate(QString::fromLatin1(c.tool));
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(panel(), nullptr);
        // Compares the exact dynamic type; a panel of a class derived from the expected one would
        // not match.
        EXPECT_EQ(typeid(*panel()), c.panel);
        EXPECT_EQ(panel()->sizeSlider()->MVBoundControl::property(), sizeOf(*tool));
        MVSlider* second = control<MVSlider>(c.slider);
        ASSERT_NE(second, nullptr);
        const auto property = tool->properties()->propertyForKey(QString::fromLatin1(c.key));
        ASSERT_EQ(second->MVBoundControl::property(), property);
        // Where a caption is expected, the named slider is also the one the base panel treats as
        // its opacity slider. The blur panel's strength slider must not be, and so raises no
        // preview.
        EXPECT_EQ(panel()->opacitySlider() == second, c.caption != nullptr);
        // Starts at 0.6 so that the drag to 0.25 is a change whatever value the tool had before.
        tool->properties()->setFloat(0.6f, QString::fromLatin1(c.key));

        NotificationLog updates(MVAppController::BrushPreviewUpdateNotification);
        drag(second, xForValue(*second, *property, 0.6), xForValue(*second, *property, 0.25));
        // A mouse position needn't hit 0.25 exactly, so 0.244 to 0.256 is accepted.
        EXPECT_NEAR(tool->properties()->floatForKey(QString::fromLatin1(c.key)), 0.25f, 0.006f);
        if (!c.caption) {
            EXPECT_TRUE(updates.posted.empty());
            continue;
        }
        ASSERT_FALSE(updates.posted.empty());
        const QVariantMap last = updates.posted.back().object().toMap();
        EXPECT_EQ(last.value(QStringLiteral("text")).toString(), QString::fromLatin1(c.caption));
        EXPECT_NEAR(last.value(QStringLiteral("alpha")).toFloat(), 0.25f, 0.006f);
    }
}

// A pixel under a dodge dab over all tones, whose coverage there is `k`: only
// the brightness moves, by half the range at full coverage, the channels
// keeping their ratios.
std::array<double, 3> dodged(const std::array<double, 3>& b, double k) {
    const double brightest = std::max({b[0], b[1], b[2]});
    // With b = {0.5, 0.25, 0} the brightest is 0.5 and the scale 2; at k = 0.075 the result is
    // {0.5375, 0.26875, 0}, still 2 to 1. Black has no ratio to keep: a scale of 1 leaves it black
    // and avoids dividing by zero.
    const double scale = brightest > 0 ? (brightest + 0.5) / brightest : 1.0;
    std::array<double, 3> out{};
    // The clamp matters for bright pixels: 0.8 at full coverage would reach 1.3.
    for (int c = 0; c < 3; ++c) out[c] = std::clamp(b[c] + (b[c] * scale - b[c]) * k, 0.0, 1.0);
    return out;
}

TEST_F(MVRetouchToolControllersTest, ADodgeDabAtTheStrengthSetInThePanelChangesTheLayerByTheFormulaAndUndoRestoresIt) {
    const auto dodge = activate(QStringLiteral("KivDodgeTool"));
    ASSERT_NE(dodge, nullptr);
    dodge->properties()->setFloat(4, QStringLiteral("mode"));  // all tones
    sizeOf(*dodge)->setValue(40);
    MVSlider* strength = panel()->opacitySlider();
    const auto flow = dodge->properties()->propertyForKey(QStringLiteral("flow"));
    drag(strength, xForValue(*strength, *flow, flow->value()), xForValue(*strength, *flow, 0.25));
    // Asserted because the expected pixels below are computed from 0.25 and not from the slider's
    // value.
    ASSERT_FLOAT_EQ(dodge->properties()->floatForKey(QStringLiteral("flow")), 0.25f);

    const auto before = layerPixels();
    QObject view;
    penTap(*dodge, view, CGPointMake(32, 24));
    // The whole tap is one undo step, so the single undo at the end must take back all of it.
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);

    // Under the middle of the tip a dab covers fully, and the tool lays it at
    // 0.3 of the flow.
    const int left = 30, top = 22, w = 4, h = 4;
    std::vector<uint8_t> actual, expected, untouched;
    const auto after = layerPixels();
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x) {
            // Byte offset of the pixel in rows of kWidth pixels with four bytes each, alpha last.
            const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            // Coverage is 0.25 * 0.3 = 0.075, which lifts the brightest channel by 0.5 * 0.075 =
            // 0.0375, about 10 steps of 255.
            const auto out = dodged({before[at] / 255.0, before[at + 1] / 255.0, before[at + 2] / 255.0}, 0.25 * 0.3);
            for (const double c : out) expected.push_back(uint8_t(std::lround(c * 255)));
            expected.push_back(255);
            actual.insert(actual.end(), after.begin() + std::ptrdiff_t(at), after.begin() + std::ptrdiff_t(at + 4));
            untouched.insert(untouched.end(), before.begin() + std::ptrdiff_t(at), before.begin() + std::ptrdiff_t(at + 4));
        }
    // Makes sure the dab reached the layer at all, before the comparison that allows small
    // differences.
    EXPECT_NE(actual, untouched);
    EXPECT_TRUE(testsupport::pixelBytesNear(actual, expected, w, h, 4, 2));

    image->undoManager()->undo();
    // The whole layer, byte for byte, and not just the sampled block.
    EXPECT_EQ(layerPixels(), before);
}

TEST_F(MVRetouchToolControllersTest, TheWetPaintLoadButtonFollowsAutoloadAndAnotherBrushRebinds) {
    const auto wet = activate(QStringLiteral("KivWetPaintTool"));
    ASSERT_NE(wet, nullptr);
    // The plain pointer outlives the temporary shared one because the host keeps the panel as long
    // as no other tool is activated, and this test activates none.
    auto* wetPanel = dynamic_cast<MVWetPaintToolController*>(panel().get());
    ASSERT_NE(wetPanel, nullptr);
    const auto brush = brushOf(*wet);
    EXPECT_EQ(wetPanel->paintAutoloadSwitch()->MVBoundControl::property(),
              brush->propertyForKey(QStringLiteral("paintAutoload")));
    // Both directions are covered whatever the brush began with, and the loop ends with autoload
    // on and the button disabled.
    for (const bool autoload : {true, false, true}) {
        brush->setBool(autoload, QStringLiteral("paintAutoload"));
        EXPECT_EQ(wetPanel->loadPaintButton()->isEnabled(), !autoload) << autoload;
        EXPECT_EQ(wetPanel->paintAutoloadSwitch()->isChecked(), autoload);
    }
    EXPECT_EQ(wetPanel->loadPaintButton()->actionName(), QStringLiteral("loadPaint"));

    // Another brush, with automatic loading off.
    const auto other = std::dynamic_pointer_cast<KivBrushPresetItem>(wet->brush()->copyItem());
    ASSERT_NE(other, nullptr);
    // Set before the brush is handed over, so the button can only become enabled if binding reads
    // the new brush's state.
    other->brushProperties()->setBool(false, QStringLiteral("paintAutoload"));
    wet->setBrush(other);
    EXPECT_EQ(wetPanel->sizeSlider()->MVBoundControl::property(),
              other->stamp()->properties()->propertyForKey(other->stamp()->sizePropertyName()));
    EXPECT_EQ(wetPanel->paintAutoloadSwitch()->MVBoundControl::property(),
              other->brushProperties()->propertyForKey(QStringLiteral("paintAutoload")));
    EXPECT_TRUE(wetPanel->loadPaintButton()->isEnabled());
    // A later change on the new brush must arrive too, which shows that the panel now observes
    // this brush.
    other->brushProperties()->setBool(true, QStringLiteral("paintAutoload"));
    EXPECT_FALSE(wetPanel->loadPaintButton()->isEnabled());
}

}  // namespace
