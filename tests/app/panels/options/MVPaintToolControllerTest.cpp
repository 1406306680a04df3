/*
 * Drives the brush panel of the options bar by mouse drags, clicks and direct calls, and checks
 * that tip property, slider and brush preview agree. The tests activate a tool first, because that
 * puts its panel into the host, and then fetch the panel and the properties it binds. A drag
 * writes through the slider into the property, and the preview is followed through the
 * notifications a log collects. Values set from outside must travel the other way, into the
 * slider, without being written back. Counting configure calls tells a rebind from a mere value
 * update.
 */
#include "OptionsFixtures.h"

#include "app/panels/brushpreview/MVBrushPreviewView.h"
#include "app/panels/options/MVPaintToolController.h"
#include "app/panels/options/MVToolbarBrushButton.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QLabel>

#include <cmath>

namespace {

using optionsfixtures::NotificationLog;
using optionsfixtures::OptionsTest;

class MVPaintToolControllerTest : public OptionsTest {
protected:
    // Looked up afresh at each call, since a tool change replaces the host's controller. Null when
    // the current panel is of another class or there is none, so tests assert it before use.
    std::shared_ptr<MVPaintToolController> panel() const {
        return std::dynamic_pointer_cast<MVPaintToolController>(host->toolController());
    }
    // Null when the tool has no brush or its brush lacks the brush interface; callers that
    // dereference it directly rely on a painting tool.
    static std::shared_ptr<KivProperties> brushOf(const KivTool& tool) {
        const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(tool.brush());
        return brush ? brush->brushProperties() : nullptr;
    }
};

TEST_F(MVPaintToolControllerTest, DraggingTheSizeSliderSizesTheTipWithAPreviewThatAnotherBoundControlFollows) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    ASSERT_NE(panel(), nullptr);
    const auto size = sizeOf(*paint);
    ASSERT_NE(size, nullptr);
    // A known start value, so that the drag below begins on the thumb at 12.
    size->setValue(12);
    MVSlider* slider = panel()->sizeSlider();
    // Another control bound to the same tip property.
    auto* other = new MVSlider(window.get());
    other->configureFromProperty(size);
    NotificationLog updates(MVAppController::BrushPreviewUpdateNotification);

    QString shownCaption;
    bool previewShown = false;
    // The callback looks at the preview while the slider is still held. It has to keep what it
    // sees in locals, because the preview no longer exists once the drag has ended.
    drag(slider, xForValue(*slider, *size, 12), xForValue(*slider, *size, 40), [&] {
        previewShown = app->brushPreview() && app->brushPreview()->isVisible();
        if (app->brushPreview()) shownCaption = app->brushPreview()->text();
    });
    EXPECT_EQ(size->value(), 40.0);
    EXPECT_EQ(tipOf(*paint)->infoSize(), 40);
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(shownCaption, QStringLiteral("Size: 40 px"));
    ASSERT_FALSE(updates.posted.empty());
    // The last post belongs to the end of the drag; earlier ones may carry sizes passed on the way
    // to 40.
    const QVariantMap last = updates.posted.back().object().toMap();
    EXPECT_FLOAT_EQ(last.value(QStringLiteral("alpha")).toFloat(), 1.0f);
    EXPECT_FALSE(last.value(QStringLiteral("image")).value<QImage>().isNull());
    EXPECT_FLOAT_EQ(last.value(QStringLiteral("scale")).toFloat(), tipOf(*paint)->previewScale());
    // Let go, the preview is gone.
    EXPECT_EQ(app->brushPreview(), nullptr);
    EXPECT_FLOAT_EQ(other->value(), slider->value());
    // The slider works on the property's curve and not in pixels, so 40 is converted before it is
    // compared.
    EXPECT_FLOAT_EQ(slider->value(), float(size->getValueForCurvatureValue(40)));
}

TEST_F(MVPaintToolControllerTest, ARecalledSizeOrAnotherBrushMovesTheSliderWithoutAWrite) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    const auto size = sizeOf(*paint);
    // Logged only from here on, so changes posted while the tool was activated don't count.
    NotificationLog changes(KivProperty::ValueChangedNotification);
    tipOf(*paint)->properties()->updateValuesFromDictionary({{tipOf(*paint)->sizePropertyName(), 60}}, false,
                                                            QString(), false);
    EXPECT_EQ(size->value(), 60.0);
    EXPECT_FLOAT_EQ(panel()->sizeSlider()->value(), float(size->getValueForCurvatureValue(60)));
    // One post for the recalled size itself. A slider that answered its own move by writing a
    // changed value would add a second.
    EXPECT_EQ(changes.posted.size(), 1u);

    // Another brush: the panel binds its tip and writes nothing to it.
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(paint->brush()->copyItem());
    // A copy has a tip and size property of its own, so the pointer comparison below can tell the
    // new binding from the old one.
    ASSERT_NE(brush, nullptr);
    const auto newSize = brush->stamp()->properties()->propertyForKey(brush->stamp()->sizePropertyName());
    newSize->setValue(7);
    // Drops what setting 7 posted, leaving the log to show only what binding the new brush causes.
    changes.posted.clear();
    const int bound = panel()->configureCount();
    paint->setBrush(brush);
    EXPECT_GT(panel()->configureCount(), bound);
    EXPECT_EQ(panel()->sizeSlider()->MVBoundControl::property(), newSize);
    EXPECT_FLOAT_EQ(panel()->sizeSlider()->value(), float(newSize->getValueForCurvatureValue(7)));
    EXPECT_EQ(newSize->value(), 7.0);
    EXPECT_TRUE(changes.posted.empty());
}

// Paint and eraser follow the brush's flag: false gives flow, true gives opacity. The pencil gets
// opacity although the flag is false and the smudge tool gets flow although it is true, so for
// those two the tool decides.
TEST_F(MVPaintToolControllerTest, TheSecondSliderIsOpacityOrFlowByTheToolAndTheBrushesPreference) {
    struct Case {
        const char* tool;
        bool prefer;
        const char* key;
        const char* label;
        const char* letter;
    };
    const Case cases[] = {
        {"KivPaintTool", false, "flow", "Flow", "F"},    {"KivPaintTool", true, "opacity", "Opac", "O"},
        {"KivEraserTool", false, "flow", "Flow", "F"},   {"KivEraserTool", true, "opacity", "Opac", "O"},
        {"KivPencilTool", false, "opacity", "Opac", "O"}, {"KivSmudgeTool", true, "flow", "Flow", "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + (c.prefer ? " preferring opacity" : ""));
        const auto tool = activate(QString::fromLatin1(c.tool));
        ASSERT_NE(tool, nullptr);
        // Set after the tool is active, so the panel already on show has to take up the
        // preference.
        brushOf(*tool)->setBool(c.prefer, QStringLiteral("preferOpacitySlider"));
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel()->opacitySlider()->propertyKey(), QString::fromLatin1(c.key));
        EXPECT_EQ(panel()->opacityLabel()->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(panel()->opacitySlider()->thumbLetter(), QString::fromLatin1(c.letter));
    }
}

TEST_F(MVPaintToolControllerTest, TurningPreferOpacityOnRebindsWithoutAToolChangeAndOtherBrushKeysDoNot) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    const auto brush = brushOf(*paint);
    brush->setBool(false, QStringLiteral("preferOpacitySlider"));
    // Weak, so the test doesn't itself keep the panel alive: had the panel been replaced, lock()
    // would give null and the comparison below would fail.
    const std::weak_ptr<MVToolOptionsController> shown = host->toolController();
    const int bound = panel()->configureCount();
    const auto spacing = brush->propertyForKey(QStringLiteral("spacing"));
    ASSERT_NE(spacing, nullptr);
    // Half the old value plus 0.1 is a real change unless the old value is 0.2: 0.1 becomes 0.15,
    // 1.0 becomes 0.6. Without a change the unchanged count would prove nothing.
    brush->setFloat(float(spacing->value() * 0.5 + 0.1), QStringLiteral("spacing"));
    EXPECT_EQ(panel()->configureCount(), bound);

    brush->setBool(true, QStringLiteral("preferOpacitySlider"));
    EXPECT_EQ(host->toolController(), shown.lock());
    // Exactly one more: a single flag change must not bind the panel twice.
    EXPECT_EQ(panel()->configureCount(), bound + 1);
    EXPECT_EQ(panel()->opacitySlider()->propertyKey(), QStringLiteral("opacity"));
    EXPECT_EQ(panel()->opacityLabel()->text(), QStringLiteral("Opac"));
    EXPECT_EQ(panel()->opacitySlider()->thumbLetter(), QStringLiteral("O"));
}

TEST_F(MVPaintToolControllerTest, ThePreviewCaptionsGiveTheTipsPixelsAndTheRoundedPercentage) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    brushOf(*paint)->setBool(false, QStringLiteral("preferOpacitySlider"));
    sizeOf(*paint)->setValue(24);
    paint->properties()->setFloat(0.5f, QStringLiteral("flow"));
    NotificationLog updates(MVAppController::BrushPreviewUpdateNotification);
    // The order of these two calls fixes the order in the log: size at index 0, flow at index 1.
    panel()->updateBrushPreviewForSizeSlider();
    panel()->updateBrushPreviewForOpacitySlider();
    ASSERT_EQ(updates.posted.size(), 2u);
    EXPECT_EQ(updates.posted[0].object().toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("Size: 24 px"));
    const QVariantMap flow = updates.posted[1].object().toMap();
    EXPECT_EQ(flow.value(QStringLiteral("text")).toString(), QStringLiteral("Flow: 50 %"));
    EXPECT_FLOAT_EQ(flow.value(QStringLiteral("alpha")).toFloat(), 0.5f);

    // Rounded, not cut off: 0.004 is 0.4 % and gives 0, 0.996 is 99.6 % and gives 100 where
    // cutting off would give 99. The caption spells out "Opacity", while the label beside the
    // slider has "Opac".
    const struct {
        const char* key;
        float value;
        const char* caption;
    } captions[] = {{"flow", 0.004f, "Flow: 0 %"}, {"flow", 0.996f, "Flow: 100 %"}, {"opacity", 0.25f, "Opacity: 25 %"}};
    for (const auto& c : captions)
        EXPECT_EQ(MVPaintToolController::opacityCaption(QString::fromLatin1(c.key), c.value),
                  QString::fromLatin1(c.caption));
}

TEST_F(MVPaintToolControllerTest, SlidersOfOtherViewsLeaveThePreviewAlone) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    // Bound to a property of the active paint tool but placed outside its panel, so only the
    // slider's place can keep the preview away.
    auto* elsewhere = new MVSlider(window.get());
    elsewhere->resize(200, 30);
    elsewhere->configureFromProperty(paint->properties()->propertyForKey(QStringLiteral("opacity")));
    NotificationLog updates(MVAppController::BrushPreviewUpdateNotification);
    bool shown = false;
    drag(elsewhere, 20, 150, [&] { shown = app->brushPreview() != nullptr; });
    EXPECT_FALSE(shown);
    EXPECT_TRUE(updates.posted.empty());
}

TEST_F(MVPaintToolControllerTest, AToolWithoutABrushBindsNothingToABrushAndShowsNoPreview) {
    const auto eyedropper = std::dynamic_pointer_cast<KivTool>(container->toolByClassName(QStringLiteral("KivEyedropperTool")));
    ASSERT_NE(eyedropper, nullptr);
    ASSERT_FALSE(eyedropper->needsBrush());
    // Built by hand and never given to the host, so the tool has to be set and configure() called
    // here. Adding the view to the window's layout makes the window its parent.
    auto panel = std::make_shared<MVPaintToolController>();
    panel->setTool(eyedropper);
    window->layout()->addWidget(panel->view());
    panel->configure();
    EXPECT_FALSE(panel->sizeSlider()->isEnabled());
    // Disabled alone would not do: a size property left bound could still be written from code.
    EXPECT_EQ(panel->sizeSlider()->MVBoundControl::property(), nullptr);

    NotificationLog updates(MVAppController::BrushPreviewUpdateNotification);
    panel->updateBrushPreviewForSizeSlider();
    panel->updateBrushPreviewForOpacitySlider();
    // Pressed for all that (a disabled slider takes no mouse), it shows nothing.
    NotificationCenter::defaultCenter()->postNotificationName(MVSlider::DidStartDraggingNotification,
                                                              panel->sizeSlider());
    EXPECT_EQ(app->brushPreview(), nullptr);
    EXPECT_TRUE(updates.posted.empty());
}

}  // namespace

namespace {

// The bar's own brush button, as the bar binds it: it shows the tool's brush
// and a click opens the brush library on that brush, for each painting tool.
TEST_F(MVPaintToolControllerTest, TheBarsBrushButtonShowsTheToolsBrushAndOpensTheLibraryOnIt) {
    for (const QString& className : {QStringLiteral("KivPaintTool"), QStringLiteral("KivPencilTool"),
                                     QStringLiteral("KivEraserTool"), QStringLiteral("KivSmudgeTool")}) {
        SCOPED_TRACE(className.toStdString());
        // Each round activates another tool and so gets another panel; the button is therefore
        // looked up again inside the loop.
        const auto tool = activate(className);
        ASSERT_TRUE(tool);
        ASSERT_NE(panel(), nullptr);
        auto* button = childOfKind<MVToolbarBrushButton>(panel()->view());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->slotItem(), tool->brush());
        EXPECT_FALSE(button->icon().isNull());
        // Recording must start before the click, or the request to open the library would be
        // missed.
        const auto opened = recordBrushEditor();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(opened->sender, button);
        EXPECT_EQ(opened->item, tool->brush());
    }
}

}  // namespace
