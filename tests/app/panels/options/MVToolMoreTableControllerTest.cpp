/*
 * Checks the page of further tool options behind the bar's more button, first through the real
 * button and popover, then on pages made by hand. The first test activates the paint tool, follows
 * values from a row's control into the brush or the document's properties, and ends with the ways
 * the popover closes. The second takes a table of tools and compares hidden sections, bound
 * controls and a disabled row with what the table expects. The lookups start from the host's
 * current panel on every call, so they stay right when a popover is replaced.
 */
#include "DocumentOptionsFixtures.h"

#include "app/controls/MVActionTableViewCell.h"
#include "app/controls/MVSliderTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/options/MVPaintToolController.h"
#include "app/panels/options/MVToolMoreNavController.h"
#include "app/panels/options/MVToolMoreTableController.h"
#include "engine/tools/KivFreehandTool.h"

#include <QToolButton>

namespace {

using optionsfixtures::DocumentOptionsTest;

class MVToolMoreTableControllerTest : public DocumentOptionsTest {
protected:
    QToolButton* moreButton() const {
        const auto& panel = host->toolController();
        return panel ? panel->view()->findChild<QToolButton*>(QStringLiteral("moreButton")) : nullptr;
    }
    // Walks from the current panel to its popover's root page and gives null as soon as a link is
    // missing.
    MVToolMoreTableController* page() const {
        const auto& panel = host->toolController();
        auto* more = panel ? panel->toolMoreNavController() : nullptr;
        return more ? more->rootPage() : nullptr;
    }
    // The popover must be both the panel the shell presents and visible, so a controller that
    // merely exists does not count as shown.
    bool popoverShown() const {
        const auto& panel = host->toolController();
        return panel && panel->toolMoreNavController() && app->presentedPanel() == panel->toolMoreNavController() &&
               panel->toolMoreNavController()->isVisible();
    }
    // Sends press and release straight to the widget at its middle. The release carries no held
    // buttons, because Qt reports the state after the event.
    static void click(QWidget* widget) {
        const double x = widget->width() / 2.0;
        send(widget, QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
        send(widget, QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton);
    }
    // Null when the tool has no brush or its brush is of another kind, as the cast yields null for
    // both.
    std::shared_ptr<KivProperties> brushOf(const KivTool& tool) const {
        const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(tool.brush());
        return brush ? brush->brushProperties() : nullptr;
    }
};

TEST_F(MVToolMoreTableControllerTest, ThePaintToolsPopoverBindsTheBrushAndTheDocumentsSymmetryAndTheButtonToggles) {
    const auto paint = std::dynamic_pointer_cast<KivFreehandTool>(activate(QStringLiteral("KivPaintTool")));
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(moreButton(), nullptr);
    QTest::mouseClick(moreButton(), Qt::LeftButton);
    ASSERT_TRUE(popoverShown());
    MVToolMoreTableController* more = page();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->tool(), paint);
    EXPECT_TRUE(more->hiddenSections().empty());

    // The spacing row writes the brush.
    auto* spacingCell = dynamic_cast<MVSliderTableViewCell*>(more->cellForKey(QStringLiteral("spacing")));
    ASSERT_NE(spacingCell, nullptr);
    MVSlider* spacing = spacingCell->slider();
    const auto spacingProperty = brushOf(*paint)->propertyForKey(QStringLiteral("spacing"));
    // The base is named in the call because QObject has a property() of its own. Comparing
    // pointers proves that the slider holds the brush's own property and not an equal one.
    ASSERT_EQ(spacing->MVBoundControl::property(), spacingProperty);
    // 70 percent of the way through the range: for a range of 0 to 2 the target is 1.4, and the
    // tolerance below is 0.04.
    const double target = spacingProperty->minimumValue() + (spacingProperty->maximumValue() - spacingProperty->minimumValue()) * 0.7;
    drag(spacing, xForValue(*spacing, *spacingProperty, spacingProperty->value()), xForValue(*spacing, *spacingProperty, target));
    EXPECT_NEAR(brushOf(*paint)->floatForKey(QStringLiteral("spacing")), target,
                (spacingProperty->maximumValue() - spacingProperty->minimumValue()) * 0.02);

    // A symmetry switch writes the document and the guides follow.
    const auto settings = image->properties();
    // Symmetry starts visible but disabled, so there are no line helpers yet and the single one
    // counted later must come from the click.
    settings->setBool(true, QStringLiteral("symmVisible"));
    settings->setBool(false, QStringLiteral("symmEnabled"));
    paint->updateSymmFromSwitch();
    ASSERT_TRUE(paint->symmLineHelpers().empty());
    auto* enabled = dynamic_cast<MVSwitchTableViewCell*>(more->cellForKey(QStringLiteral("symmEnabled")));
    ASSERT_NE(enabled, nullptr);
    ASSERT_EQ(enabled->switchControl()->MVBoundControl::property(), settings->propertyForKey(QStringLiteral("symmEnabled")));
    click(enabled->switchControl());
    EXPECT_TRUE(settings->boolForKey(QStringLiteral("symmEnabled")));
    EXPECT_EQ(paint->symmLineHelpers().size(), 1u);

    // The vertical axis row resets the document's axis across the middle.
    auto* vertical = dynamic_cast<MVActionTableViewCell*>(more->cellForKey(QStringLiteral("symmVertical")));
    ASSERT_NE(vertical, nullptr);
    // Runs the row's action directly, without a mouse event.
    vertical->selectionAction(nullptr);
    EXPECT_FLOAT_EQ(settings->floatForKey(QStringLiteral("symmP1Y")), kHeight / 2.0f);
    EXPECT_FLOAT_EQ(settings->floatForKey(QStringLiteral("symmP2X")), float(kWidth));

    // Pressed again, the button closes its popover and opens nothing.
    QTest::mouseClick(moreButton(), Qt::LeftButton);
    EXPECT_FALSE(popoverShown());
    // Checked besides the popover itself, since a press that closed it and at once opened another
    // panel would still leave something presented.
    EXPECT_EQ(app->presentedPanel(), nullptr);
    // And again: a fresh page, which a press on the bar closes.
    QTest::mouseClick(moreButton(), Qt::LeftButton);
    ASSERT_TRUE(popoverShown());
    EXPECT_NE(page(), nullptr);
    host->touchesBegan();
    EXPECT_FALSE(popoverShown());
}

TEST_F(MVToolMoreTableControllerTest, TheRowsBindToWhatEachToolHas) {
    struct Case {
        const char* tool;
        bool symmetry;
        bool brush;
        // Key of a row that must be disabled for this tool.
        const char* dimmed;
    };
    const Case cases[] = {
        {"KivPaintTool", true, true, "strength"},
        {"KivEraserTool", true, true, "strength"},
        {"KivSmudgeTool", false, true, "opacity"},
        {"KivBlurTool", false, true, "flow"},
        {"KivElastifyTool", false, false, "flow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto tool = std::dynamic_pointer_cast<KivTool>(container->toolByClassName(QString::fromLatin1(c.tool)));
        ASSERT_NE(tool, nullptr);
        // This page has no popover or bar around it; the tool is given before viewDidLoad, and the
        // rows are looked up after it.
        MVToolMoreTableController more;
        more.setTool(tool);
        more.viewDidLoad();
        const auto hidden = more.hiddenSections();
        const auto isHidden = [&](int section) { return std::find(hidden.begin(), hidden.end(), section) != hidden.end(); };
        EXPECT_EQ(isHidden(MVToolMoreTableController::SymmetrySection), !c.symmetry);
        EXPECT_EQ(isHidden(MVToolMoreTableController::BrushSection), !c.brush);
        auto* symm = dynamic_cast<MVSwitchTableViewCell*>(more.cellForKey(QStringLiteral("symmEnabled")));
        // Tests both directions: the eraser's switch must have a property, while the smudge tool's
        // cell must still exist with its switch unbound.
        EXPECT_EQ(symm->switchControl()->MVBoundControl::property() != nullptr, c.symmetry);
        auto* spacing = dynamic_cast<MVSliderTableViewCell*>(more.cellForKey(QStringLiteral("spacing")));
        EXPECT_EQ(spacing->slider()->MVBoundControl::property() != nullptr, c.brush);
        EXPECT_FALSE(more.cellForKey(QString::fromLatin1(c.dimmed))->enabled());
    }
}

}  // namespace
