// The text panel's more page, opened with its More button over a real main
// view and bound to a real text tool: the line height and kerning sliders, the
// superscript and subscript toggles, and the font and style rows.
#include "FontPickerFixtures.h"

#include "tests/app/SliderDrag.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderTableViewCell.h"
#include "app/panels/options/MVToolMoreNavController.h"
#include "app/panels/text/MVFontScriptTableViewCell.h"
#include "app/panels/text/MVFontStyleTableViewCell.h"
#include "app/panels/text/MVFontStyleView.h"
#include "app/panels/text/MVFontTableViewCell.h"
#include "app/panels/text/MVFontToggleButton.h"
#include "app/panels/text/MVTextToolController.h"
#include "app/panels/text/MVTextToolMoreTableController.h"
#include "engine/properties/KivProperty.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using fontpickerfixtures::FontPickerTest;

// The whole panel is laid out in the test window and its more page is opened by pressing the
// button a user would press. The page and the panel share one text tool, so the tests change a
// control and read the tool, or change the tool and read the controls after the events have
// settled.
class MVTextToolMorePageTest : public FontPickerTest {
protected:
    void SetUp() override {
        FontPickerTest::SetUp();
        panel = std::make_shared<MVTextToolController>();
        panel->setTool(tool);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel->view());
        layout->addStretch(1);
        // Comes after the tool is set and the view is in the window, so the controls are
        // configured from the tool's values inside the real layout.
        panel->configure();
        settle();
    }
    void TearDown() override {
        // The panel was given the base fixture's tool and has its view in the base fixture's
        // window, so it is released before the base is torn down.
        panel.reset();
        FontPickerTest::TearDown();
    }
    // Returns null when the button is missing, when no stack was opened, or when the root page is
    // of another type, so each caller asserts on the result before using it.
    MVTextToolMoreTableController* openPage() {
        auto* more = panel->view()->findChild<QToolButton*>(QStringLiteral("moreButton"));
        if (!more) return nullptr;
        click(more);
        settle();
        MVToolMoreNavController* stack = panel->toolMoreNavController();
        return stack ? dynamic_cast<MVTextToolMoreTableController*>(stack->rootPage()) : nullptr;
    }

    std::shared_ptr<MVTextToolController> panel;
};

TEST_F(MVTextToolMorePageTest, LineHeightAndKerningSlidersWriteTheTool) {
    MVTextToolMoreTableController* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    keepScreenshot(QStringLiteral("TextMorePage"));
    for (int hidden : {MVToolMoreTableController::ToolSection, MVToolMoreTableController::BrushSection,
                       MVToolMoreTableController::SymmetrySection})
        EXPECT_TRUE(page->isSectionHidden(hidden)) << hidden;

    const struct {
        MVSliderTableViewCell* cell;
        const QString key;
        double target;
    } cases[] = {{page->lineHeightCell(), KivTextTool::TextLineHeightKey, 2.0},
                 {page->kerningCell(), KivTextTool::TextKerningKey, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        ASSERT_NE(c.cell, nullptr);
        const auto property = properties()->propertyForKey(c.key);
        // Compares the pointers: the slider must hold the tool's own property and not a copy. The
        // call is qualified because QObject has a property() of its own.
        ASSERT_EQ(c.cell->slider()->MVBoundControl::property(), property);
        ASSERT_TRUE(c.cell->slider()->isEnabled());
        sliderdrag::slide(c.cell->slider(), *property, c.target);
        // A drag lands on whole pixels and seldom hits the target exactly, so the allowed error is
        // 2% of the property's range; for a range of 100 that would be 2 either way.
        EXPECT_NEAR(property->value(), c.target, (property->maximumValue() - property->minimumValue()) * 0.02);
    }
}

TEST_F(MVTextToolMorePageTest, TheScriptTogglesExcludeEachOther) {
    // Set before the page is opened, so that the page has to take the subscript from the tool when
    // it is built and not from a press.
    properties()->setInteger(-1, KivTextTool::TextSuperscriptKey);
    MVTextToolMoreTableController* page = openPage();
    ASSERT_NE(page, nullptr);
    MVFontScriptTableViewCell* script = page->fontScriptCell();
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->subscriptButton()->isSelected());
    const struct {
        MVFontToggleButton* button;
        // The order matters, as each press starts from the value the last one left: -1 goes
        // straight to 1, then back to -1, and a second press on the selected subscript clears it
        // to 0.
        int value;
    } presses[] = {{script->superscriptButton(), 1}, {script->subscriptButton(), -1}, {script->subscriptButton(), 0}};
    for (const auto& p : presses) {
        press(p.button);
        settle();
        EXPECT_EQ(properties()->integerForKey(KivTextTool::TextSuperscriptKey), p.value);
        // Both buttons follow from the one value, so at 0 neither is selected and at no value can
        // both be.
        EXPECT_EQ(script->superscriptButton()->isSelected(), p.value == 1);
        EXPECT_EQ(script->subscriptButton()->isSelected(), p.value == -1);
    }
}

TEST_F(MVTextToolMorePageTest, TheStyleRowFollowsTheFamilyTheFontRowShows) {
    MVTextToolMoreTableController* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->fontCell(), nullptr);
    EXPECT_EQ(page->fontCell()->detailLabel()->text(), "DejaVu Sans - Book");
    MVFontStyleView* style = page->fontStyleCell()->fontStyleView();
    EXPECT_TRUE(style->boldButton()->isEnabled());

    // A family of one regular face: no bold or italic to switch to.
    tool->setFontFamily(QStringLiteral("DejaVu Math TeX Gyre"));
    // The face is set after the family and its name is asked of the font manager, because the face
    // left over from the previous family need not exist in this one.
    tool->setFontTypeface(manager->defaultTypefaceNameForFamilyName(QStringLiteral("DejaVu Math TeX Gyre")));
    settle();
    EXPECT_EQ(style->familyName(), "DejaVu Math TeX Gyre");
    // Disabled because the family has no face to switch to, which differs from a button that is
    // enabled but not selected.
    EXPECT_FALSE(style->boldButton()->isEnabled());
    EXPECT_FALSE(style->italicButton()->isEnabled());

    // Bold DejaVu Serif: bold is shown on, and pressing it writes that family's regular face.
    tool->setFontFamily(QStringLiteral("DejaVu Serif"));
    tool->setFontTypeface(QStringLiteral("Bold"));
    settle();
    ASSERT_TRUE(style->boldButton()->isEnabled());
    EXPECT_TRUE(style->boldButton()->isSelected());
    press(style->boldButton());
    settle();
    // The regular face goes by the family's own name for it, here "Book", so a fixed "Regular"
    // would not match.
    EXPECT_EQ(tool->fontTypeface().value_or(QString()), "Book");
}

}  // namespace
