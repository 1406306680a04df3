/*
 * Checks that activating a tool puts the right panel in the options bar and that the panel's
 * controls work on that tool's parameters. The first test runs through a table of tools, finding
 * controls by object name and comparing their bound property with the one the tool holds under the
 * same key. The second takes the lasso tool and sends values both ways, from clicks to the
 * parameter and from the parameter back to the control.
 */
#include "OptionsFixtures.h"

#include "app/controls/MVBoundControl.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSwitch.h"
#include "app/panels/options/MVToolOptionsController.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QToolButton>
#include <typeinfo>

namespace {

using optionsfixtures::OptionsTest;

class MVToolOptionsStripTest : public OptionsTest {};

// Every panel laid out by the strip shows, for its tool, the controls named
// after the tool's parameters, each bound to that very parameter.
TEST_F(MVToolOptionsStripTest, EachPanelBindsItsControlsToItsOwnTool) {
    struct Case {
        const char* toolClass;
        const char* panel;
        // Each key serves twice, as the object name of the widget and as the key of the tool's
        // property.
        std::vector<const char*> keys;
    };
    const std::vector<Case> cases{
        {"KivFillTool", "MVFillToolController", {"opacity", "lockTransparency"}},
        {"KivPatternFillTool", "MVPatternFillToolController", {"opacity", "scale", "lockTransparency"}},
        {"KivBucketFillTool", "MVBucketFillToolController", {"opacity", "tolerance", "sample", "edge"}},
        {"KivPatternBucketFillTool", "MVPatternBucketFillToolController", {"opacity", "tolerance", "sample", "scale"}},
        {"KivGradientFillTool", "MVGradientFillToolController", {"opacity", "shape", "repeat", "invert", "lockTransparency"}},
        {"KivSelectRectTool", "MVSelectShapeToolController", {"combineMode", "aspectRatio", "aspectX", "aspectY", "fromCenter"}},
        {"KivSelectEllipseTool", "MVSelectEllipseToolController", {"combineMode", "aspectRatio", "fromCenter", "hardEdges"}},
        {"KivSelectLassoTool", "MVSelectLassoToolController", {"combineMode", "closedLine", "hardEdges", "blurRadius"}},
        {"KivSelectPolyLassoTool", "MVSelectPolyLassoToolController", {"combineMode", "hardEdges", "blurRadius"}},
        {"KivSelectMagicWandTool", "MVSelectMagicWandToolController", {"combineMode", "tolerance", "sample", "contiguous", "edge"}},
        {"KivMoveTool", "MVMoveToolController", {"mode", "duplicate"}},
        {"KivEyedropperTool", "MVEyedropperToolController", {"sample"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolClass);
        const auto tool = activate(QLatin1String(c.toolClass));
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(host->toolController(), nullptr);
        // A tool without a controller name yields an empty string here, which fails the comparison
        // instead of throwing.
        EXPECT_EQ(tool->controllerName().value_or(QString()), QLatin1String(c.panel));
        // The text of typeid names depends on the compiler and may carry a prefix, such as
        // 27MVSelectShapeToolController, so the class name is searched for within it.
        EXPECT_NE(std::string(typeid(*host->toolController()).name()).find(c.panel), std::string::npos);
        for (const char* key : c.keys) {
            SCOPED_TRACE(key);
            QWidget* widget = host->optionsView()->findChild<QWidget*>(QLatin1String(key));
            // A cast across to the control's other base class. It gives null for a missing widget
            // as well as for one that is not a bound control, so the assertion below also guards
            // the use of widget.
            auto* control = dynamic_cast<MVBoundControl*>(widget);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(widget->isVisible());
            EXPECT_EQ(control->property(), tool->properties()->propertyForKey(QLatin1String(key)));
        }
    }
}

// A switch and segments write their tool's parameter, and follow it.
TEST_F(MVToolOptionsStripTest, SwitchesAndSegmentsWriteAndFollowTheParameter) {
    const auto tool = activate(QStringLiteral("KivSelectLassoTool"));
    ASSERT_NE(tool, nullptr);
    auto* closed = childOfKind<MVSwitch>(host->optionsView(), QStringLiteral("closedLine"));
    auto* combine = childOfKind<MVSegmentedControl>(host->optionsView(), QStringLiteral("combineMode"));
    ASSERT_TRUE(closed && combine);
    ASSERT_EQ(combine->numberOfSegments(), 4);
    // The starting value is read and not assumed, so the check holds whichever default the tool
    // has.
    const bool before = tool->properties()->boolForKey(QStringLiteral("closedLine"));
    QTest::mouseClick(closed, Qt::LeftButton);
    EXPECT_EQ(tool->properties()->boolForKey(QStringLiteral("closedLine")), !before);
    // Segments count from 0 and the parameter from 1, so segment 2 stores 3, and setting 4 below
    // selects segment 3.
    QTest::mouseClick(combine->segmentButton(2), Qt::LeftButton);
    EXPECT_EQ(tool->properties()->integerForKey(QStringLiteral("combineMode")), 3);  // subtract
    tool->properties()->setInteger(4, QStringLiteral("combineMode"));
    EXPECT_EQ(combine->selectedSegmentIndex(), 3);
}

}  // namespace
