// The options bar's preset buttons bound to a tool's object slots: empty slots,
// the pictures they show, which changes refresh them, and opening the editor.
#include "OptionsFixtures.h"

#include "app/panels/options/MVToolbarBrushButton.h"
#include "app/panels/options/MVToolbarColorButton.h"
#include "app/panels/options/MVToolbarGradientButton.h"
#include "app/panels/options/MVToolbarPatternButton.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivGradientsPresetContainer.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"

namespace {

// Supplies buttons bound the same way for each preset class, and a way to read the colour they
// show.
class MVToolbarButtonsTest : public optionsfixtures::OptionsTest {
protected:
    // A button of the class in the window, bound to the tool's slot.
    template <class Button>
    Button* bound(KivTool& tool, const QString& slot) {
        // The window is the parent and so deletes the button at tear-down; tests must not delete
        // it.
        auto* button = new Button(window.get());
        button->setGeometry(10, 10, 40, 40);
        // The slot name has to be set first, as configureObjectControl receives just the button
        // and has no other word of which slot is meant.
        button->setPropertyName(slot);
        tool.properties()->configureObjectControl(*button);
        return button;
    }
    // Reads one pixel from the centre, away from any border. The centre is taken from the
    // picture's own size, which can exceed SwatchSide on a screen with a higher pixel ratio.
    static QColor middleOf(const QToolButton& button) {
        const QImage picture = button.icon().pixmap(MVToolbarColorButton::SwatchSide).toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }
};

TEST_F(MVToolbarButtonsTest, EmptySlotsGetTheDefaultBrushAndBlackOrStayEmpty) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    ASSERT_TRUE(paint);
    // Both slots are emptied before any button exists, so it is the binding that meets the null.
    paint->setBrush(nullptr);
    paint->setColor(nullptr);
    auto* brushButton = bound<MVToolbarBrushButton>(*paint, QStringLiteral("brush"));
    // Read back from the tool and not from the button: the default must have been stored in the
    // slot, not just drawn.
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(paint->brush());
    ASSERT_TRUE(brush);
    // The default brush: one circle tip.
    ASSERT_TRUE(brush->stamp());
    EXPECT_EQ(brush->stamp()->type(), KivStampTypeCircle);
    EXPECT_FALSE(brushButton->icon().isNull());

    auto* colorButton = bound<MVToolbarColorButton>(*paint, QStringLiteral("color"));
    const auto black = std::dynamic_pointer_cast<KivColorPresetItem>(paint->color());
    ASSERT_TRUE(black);
    EXPECT_EQ(black->color().red(), 0);
    // Components run from 0 to 1, so 1 is fully opaque. Green and blue are covered by the pixel
    // compared below.
    EXPECT_EQ(black->color().alpha(), 1);
    EXPECT_EQ(middleOf(*colorButton), QColor(Qt::black));

    // Taken from the container without being activated, as binding a button needs the tool's
    // properties but not its panel.
    const auto gradientTool = std::dynamic_pointer_cast<KivTool>(container->toolByClassName("KivGradientFillTool"));
    ASSERT_TRUE(gradientTool);
    gradientTool->setGradient(nullptr);
    auto* gradientButton = bound<MVToolbarGradientButton>(*gradientTool, QStringLiteral("gradient"));
    EXPECT_TRUE(gradientButton->icon().isNull());
    EXPECT_FALSE(gradientTool->gradient());
    const auto patternTool = std::dynamic_pointer_cast<KivTool>(container->toolByClassName("KivPatternFillTool"));
    ASSERT_TRUE(patternTool);
    patternTool->setPattern(nullptr);
    auto* patternButton = bound<MVToolbarPatternButton>(*patternTool, QStringLiteral("pattern"));
    EXPECT_TRUE(patternButton->icon().isNull());
    EXPECT_FALSE(patternTool->pattern());
}

TEST_F(MVToolbarButtonsTest, TheColourButtonFollowsAReplacedColourOnly) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    ASSERT_TRUE(paint);
    const auto red = KivColorPresetItem::colorWithRed(1, 0, 0);
    paint->setColor(red);
    auto* button = bound<MVToolbarColorButton>(*paint, QStringLiteral("color"));
    EXPECT_EQ(middleOf(*button), QColor(Qt::red));
    // A property change of the colour is not a replaced slot.
    red->properties()->setFloat(0, QStringLiteral("red"));
    red->properties()->setFloat(1, QStringLiteral("green"));
    EXPECT_EQ(middleOf(*button), QColor(Qt::red));
    // The editor's callbacks: the object stored, the property shown.
    button->colorPropertyChanged();
    EXPECT_EQ(middleOf(*button), QColor(Qt::green));
    // Unlike the callback before it, this one brings a new object, so the tool's slot is checked
    // as well as the picture.
    button->colorObjectChanged(KivColorPresetItem::colorWithRed(0, 0, 1));
    EXPECT_EQ(middleOf(*button), QColor(Qt::blue));
    EXPECT_EQ(std::dynamic_pointer_cast<KivColorPresetItem>(paint->color())->color().blue(), 1);
}

TEST_F(MVToolbarButtonsTest, TheGradientButtonFollowsItsOwnStopColours) {
    const auto tool = std::dynamic_pointer_cast<KivTool>(container->toolByClassName("KivGradientFillTool"));
    ASSERT_TRUE(tool);
    // Kept in a variable so that the test can later change the very colour object given to the
    // gradient.
    const auto stop = KivColorPresetItem::colorWithRed(1, 0, 0);
    tool->setGradient(KivGradientPresetItem::initWithColor1(stop, KivColorPresetItem::colorWithRed(0, 0, 1)));
    auto* button = bound<MVToolbarGradientButton>(*tool, QStringLiteral("gradient"));
    ASSERT_FALSE(button->icon().isNull());
    // An icon's cache key changes when its contents do, so comparing keys shows whether the button
    // was redrawn without reading pixels.
    qint64 shown = button->icon().cacheKey();
    // A colour of the same class that is not part of the gradient; changing it must leave the icon
    // alone.
    const auto other = KivColorPresetItem::colorWithRed(0, 1, 0);
    other->properties()->setFloat(0.5f, QStringLiteral("red"));
    EXPECT_EQ(button->icon().cacheKey(), shown);
    // The stop goes from (1, 0, 0) to (1, 0.5, 0), and the button must redraw without the gradient
    // being replaced.
    stop->properties()->setFloat(0.5f, QStringLiteral("green"));
    EXPECT_NE(button->icon().cacheKey(), shown);
}

TEST_F(MVToolbarButtonsTest, ClickingTheBrushButtonOpensTheEditorOnTheToolsBrush) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    ASSERT_TRUE(paint);
    // Set up before the click, since it replaces the presenter that would otherwise open the
    // editor.
    const auto opened = recordBrushEditor();
    auto* button = bound<MVToolbarBrushButton>(*paint, QStringLiteral("brush"));
    // A child added to a window that is already shown stays hidden until it is shown itself.
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened->sender, button);
    EXPECT_EQ(opened->item, paint->brush());
}

}  // namespace

namespace {

// The fill panels' Library buttons open the library of their slot on its own;
// an item clicked there goes to the tool as a copy.
TEST_F(MVToolbarButtonsTest, TheFillPanelsLibraryButtonsOpenTheirLibraryAndAPickGoesToTheTool) {
    // Done before the loop, which looks up each slot's library by name and expects items in it.
    KivImagesPresetContainer::registerStampAndPatternLibraries();
    KivGradientsPresetContainer::registerGradientsLibrary();
    const struct {
        const char* tool;
        const char* slot;
    } cases[] = {{"KivPatternFillTool", "pattern"}, {"KivPatternBucketFillTool", "pattern"}, {"KivGradientFillTool", "gradient"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const QString slot = QString::fromLatin1(c.slot);
        const auto tool = activate(QString::fromLatin1(c.tool));
        ASSERT_TRUE(tool);
        // For the pattern slot the name searched for is patternLibraryButton.
        auto* button = host->view()->findChild<QToolButton*>(slot + QStringLiteral("LibraryButton"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        MVGenericPresetStandaloneController* library = MVGenericPresetStandaloneController::presentedLibrary();
        ASSERT_NE(library, nullptr);
        EXPECT_TRUE(library->isVisible());
        // Hides the fixture's member of the same name for the rest of the pass: here container is
        // the slot's library, not the set of tools.
        const auto container = KivProperties::presetContainerForObjectName(slot);
        EXPECT_EQ(library->presetContainer(), container);
        // Index 1 is picked below, so the section needs at least two items.
        ASSERT_GT(container->currentGroup()->countInSection(0), 1);

        const auto item = container->currentGroup()->itemAtIndex(1, 0);
        // Calls the viewer's selection handler directly, in place of a click on the item.
        library->presetViewerController()->didSelectItemAtIndexPath(1);
        const auto held = std::dynamic_pointer_cast<KivPresetItem>(tool->properties()->objectNamed(slot));
        ASSERT_NE(held, nullptr);
        // A different object with the same name shows that the tool received a copy, so later
        // edits to the tool's preset are not made on the library's object.
        EXPECT_NE(held, item);
        EXPECT_EQ(held->name(), item->name());
        // A second click closes it.
        QTest::mouseClick(button, Qt::LeftButton);
        // Closing also readies the next pass, as both pattern tools open the library of the same
        // slot.
        EXPECT_FALSE(library->isVisible());
    }
}

}  // namespace
