// The colour editor on a real colour, pressed through its widgets: the hex
// field, paste and copy, the RGB line, the area sliders in their modes and
// their pictures, and the value rows' binding.
#include "ColorFixtures.h"

#include "app/controls/MVAreaSlider.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVSegmentedButtonBar.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderNumerTableViewCell.h"
#include "app/controls/MVTextField.h"
#include "app/panels/presets/MVColorEditorController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>

namespace {

// Drives a colour editor over one live colour object and checks both directions: typed, pasted or
// dragged input must arrive in the colour, and writes to the colour must show in the hex field,
// the RGB lines and the two area sliders. The fixture shares `color` with the editor, so a test
// reads results from the object itself, or writes its properties and looks at the widgets. The
// view and the slider mode also live in MVSettings, which is why the view is set before an editor
// is built. Slider input is sent as mouse events at points that pointFor works out.
class MVColorEditorControllerTest : public colorfixtures::ColorTest {
protected:
    // The opening colour lies on exact 1/255 steps: 0.2, 0.4 and 0.6 times 255 are 51, 102 and
    // 153, or 33, 66 and 99 in hex. Tests below expect these numbers, so another colour here means
    // changing them too.
    void SetUp() override {
        ColorTest::SetUp();
        MVSettings::setInteger(MVColorEditorController::Editor, MVSettingColorEditorViewKey);
        color = KivColorPresetItem::colorWithRed(0.2, 0.4, 0.6);
        editor = new MVColorEditorController(&window);
        editor->setGeometry(0, 0, 420, 760);
        editor->setColor(color);
        editor->show();
    }
    void typeHex(const QString& text) { ColorTest::typeHex(editor, text); }
    std::array<int, 3> rgb() const { return {byte(*color, "red"), byte(*color, "green"), byte(*color, "blue")}; }
    // A press at the slider's point for `value`, moved there, held.
    static QPoint pointFor(const MVAreaSlider& slider, QPointF value) {
        // Pixels grow downwards but values upwards, so y is measured from the picture's bottom
        // edge: in a 100 by 100 picture at (0, 0) the value (0.6, 0.2) is the point (60, 80). The
        // point is rounded to a whole pixel, so an inner value may be missed slightly; the drags
        // below end on edges.
        const QRectF p = slider.pictureRect();
        return QPointF(p.left() + value.x() * p.width(), p.bottom() - value.y() * p.height()).toPoint();
    }
    static void drag(MVAreaSlider* slider, QPointF from, QPointF to) {
        // Callers pass the slider's present value as `from`, so the change they check comes from
        // the move and not from the press.
        QTest::mousePress(slider, Qt::LeftButton, {}, pointFor(*slider, from));
        QTest::mouseMove(slider, pointFor(*slider, to));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, pointFor(*slider, to));
    }

    std::shared_ptr<KivColorPresetItem> color;
    MVColorEditorController* editor = nullptr;
};

TEST_F(MVColorEditorControllerTest, TheHexFieldTakesShortFormsPrefixesAndStrayCharactersAsThreeWrites) {
    struct Case {
        const char* text;
        std::array<int, 3> rgb;
    };
    // Three digits are doubled, so abc gives aabbcc. Other lengths are filled with zeros on the
    // left: "#12g45z" loses its stray characters, leaving 1245, which reads as 001245, and "zz"
    // leaves no digits and gives black. The cases share one colour, so each must replace the one
    // before it.
    for (const Case& c : {Case{"abc", {0xaa, 0xbb, 0xcc}}, Case{"0x00FF80", {0, 255, 128}},
                          Case{"#12g45z", {0, 0x12, 0x45}}, Case{"zz", {0, 0, 0}}, Case{"FFFFFF", {255, 255, 255}}}) {
        SCOPED_TRACE(c.text);
        typeHex(QString::fromLatin1(c.text));
        EXPECT_EQ(rgb(), c.rgb);
        // The field shows the colour it gave, lower case, and the colour is RGB now.
        EXPECT_EQ(editor->hexTextField()->text(),
                  QString::asprintf("%02x%02x%02x", c.rgb[0], c.rgb[1], c.rgb[2]));
        EXPECT_EQ(color->properties()->integerForKey(QStringLiteral("space")), KivColorPresetItem::RGB);
    }
}

TEST_F(MVColorEditorControllerTest, PasteTakesOnlySixDigitsAndCopyGivesTheFieldsText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    // Pasting is stricter than typing: four digits, eight digits or plain words leave both the
    // colour and the field as they were, where the field would have made a colour of them.
    for (const char* ignored : {"FF80", "FF800000", "no colour"}) {
        SCOPED_TRACE(ignored);
        clipboard->setText(QString::fromLatin1(ignored));
        editor->pasteTapped();
        EXPECT_EQ(rgb(), (std::array<int, 3>{51, 102, 153}));
        EXPECT_EQ(editor->hexTextField()->text(), QStringLiteral("336699"));
    }
    // The 0x prefix is not counted among the six digits.
    clipboard->setText(QStringLiteral("0xFF8000"));
    editor->pasteTapped();
    EXPECT_EQ(rgb(), (std::array<int, 3>{255, 128, 0}));
    // Emptied first, so that the text found afterwards can't be the one just pasted.
    clipboard->setText(QString());
    editor->copyTapped();
    EXPECT_EQ(clipboard->text(), QStringLiteral("ff8000"));
}

TEST_F(MVColorEditorControllerTest, HalfARedRoundsUpInTheFieldAndTheRGBLines) {
    // Written to the colour and not through the editor, so the field and both lines must follow
    // the property. 0.5 times 255 is 127.5, which goes up to 128, and 128/255 is 0.502, still
    // printed as 0.50.
    color->properties()->setFloat(0.5f, QStringLiteral("red"));
    // 0.5 is kept as the nearest 1/255 step, 128/255, and shows as 80 and 128.
    EXPECT_EQ(editor->hexTextField()->text().left(2), QStringLiteral("80"));
    EXPECT_TRUE(editor->rgbLabel()->text().startsWith(QStringLiteral("128 102 153      0.50 0.40 0.60")))
        << editor->rgbLabel()->text().toStdString();
    EXPECT_EQ(editor->rgbLabel2()->text(), editor->rgbLabel()->text());
}

TEST_F(MVColorEditorControllerTest, InModeOneTheSquareEditsBlueAndRedAndTheStripGreenOnly) {
    editor->slidersModeRGBAction(1);
    EXPECT_EQ(editor->slidersMode(), 1);
    // The two segments share one mode, so the one that doesn't hold it shows no selection, index
    // -1.
    EXPECT_EQ(editor->slidersModeRGBSegment()->selectedSegmentIndex(), 1);
    EXPECT_EQ(editor->slidersModeHSVSegment()->selectedSegmentIndex(), -1);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingColorEditorSlidersKey), 1);
    // Blue across, red up; green on the strip.
    EXPECT_NEAR(editor->squareSlider()->value().x(), 0.6, 1e-6);
    EXPECT_NEAR(editor->squareSlider()->value().y(), 0.2, 1e-6);
    EXPECT_NEAR(editor->rectSlider()->value().y(), 0.4, 1e-6);

    // Blue and red both reach 255 while green stays at 102; the strip's drag then takes green to 0
    // and leaves the other two. The picture checks below rely on this final 255, 0, 255.
    drag(editor->squareSlider(), {0.6, 0.2}, {1.0, 1.0});
    EXPECT_EQ(rgb(), (std::array<int, 3>{255, 102, 255}));
    drag(editor->rectSlider(), {0.5, 0.4}, {0.5, 0.0});
    EXPECT_EQ(rgb(), (std::array<int, 3>{255, 0, 255}));

    // The square's picture: red up, blue across, the colour's green throughout.
    const QImage square = editor->squareSlider()->backgroundImage();
    ASSERT_EQ(square.size(), QSize(50, 50));
    // Row 0 is the top, so the first pixel has full red and no blue, and the last one full blue
    // and no red.
    EXPECT_EQ(square.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(square.pixel(49, 49), qRgb(0, 0, 255));
    const QImage strip = editor->rectSlider()->backgroundImage();
    ASSERT_EQ(strip.size(), QSize(1, 50));
    // The strip varies green over the colour's own red and blue, both 255 by now: white at the
    // top, magenta at the bottom.
    EXPECT_EQ(strip.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(strip.pixel(0, 49), qRgb(255, 0, 255));
}

TEST_F(MVColorEditorControllerTest, EachModeMapsItsChannelsAsTheSegmentsSay) {
    color = KivColorPresetItem::initWithHue(0.25, 0.5, 0.75);
    editor->setColor(color);
    struct Case {
        int mode;
        QPointF square;
        double strip;
    };
    // Read back instead of worked out by hand, because a channel may be kept as a 1/255 step: a
    // calculated red of 0.5625 is 143.4 steps and could miss the 1e-6 tolerance.
    const double r = color->properties()->floatForKey(QStringLiteral("red"));
    const double g = color->properties()->floatForKey(QStringLiteral("green"));
    const double b = color->properties()->floatForKey(QStringLiteral("blue"));
    // Mode 1 has its own test above. Mode 7 stands for a number outside the six modes and must put
    // both sliders at 0.
    for (const Case& c : {Case{0, {b, g}, r}, Case{2, {r, g}, b}, Case{3, {0.5, 0.75}, 0.25},
                          Case{4, {0.25, 0.75}, 0.5}, Case{5, {0.25, 0.5}, 0.75}, Case{7, {0, 0}, 0}}) {
        SCOPED_TRACE(c.mode);
        editor->changeSlidersModeTo(c.mode);
        EXPECT_NEAR(editor->squareSlider()->value().x(), c.square.x(), 1e-6);
        EXPECT_NEAR(editor->squareSlider()->value().y(), c.square.y(), 1e-6);
        EXPECT_NEAR(editor->rectSlider()->value().y(), c.strip, 1e-6);
    }
    // The HSV segment's picks give modes 3 to 5 and clear the RGB segment.
    editor->slidersModeHSVAction(2);
    EXPECT_EQ(editor->slidersMode(), 5);
    EXPECT_EQ(editor->slidersModeRGBSegment()->selectedSegmentIndex(), -1);
    editor->slidersModeHSVAction(3);
    EXPECT_EQ(editor->slidersMode(), 5);
}

TEST_F(MVColorEditorControllerTest, WhileThePointerIsOnASliderChangesMoveNeitherSliderButTheFieldFollows) {
    editor->changeSlidersModeTo(2);
    MVAreaSlider* square = editor->squareSlider();
    // Pressed at the colour's own red and green, and held down until the release below.
    QTest::mousePress(square, Qt::LeftButton, {}, pointFor(*square, {0.2, 0.4}));
    const QPointF held = square->value();
    const QPointF strip = editor->rectSlider()->value();
    const QImage picture = square->backgroundImage();
    // In mode 2 blue belongs to the strip and red to the square, so these two writes would move
    // both sliders if the pointer were not down.
    color->properties()->setFloat(0.0f, QStringLiteral("blue"));
    color->properties()->setFloat(1.0f, QStringLiteral("red"));
    EXPECT_EQ(square->value(), held);
    EXPECT_EQ(editor->rectSlider()->value(), strip);
    EXPECT_EQ(square->backgroundImage(), picture);
    EXPECT_EQ(editor->hexTextField()->text(), QStringLiteral("ff6600"));
    QTest::mouseRelease(square, Qt::LeftButton, {}, pointFor(*square, {0.2, 0.4}));
    // Let go, the next change moves them again.
    color->properties()->setFloat(0.5f, QStringLiteral("green"));
    // The red written during the press shows up now. It also proves that the release at 0.2 did
    // not write the old red back.
    EXPECT_NEAR(square->value().x(), 1.0, 1e-6);
}

TEST_F(MVColorEditorControllerTest, TheValuesModeHidesTheSlidersAndDrawsNoPictures) {
    MVSettings::setInteger(MVColorEditorController::Values, MVSettingColorEditorViewKey);
    auto* fresh = new MVColorEditorController(&window);
    fresh->setColor(color);
    // A change after the binding gives the editor a reason to draw, so the null pictures show that
    // this view skips the work.
    color->properties()->setFloat(0.9f, QStringLiteral("green"));
    EXPECT_TRUE(fresh->squareSlider()->backgroundImage().isNull());
    EXPECT_TRUE(fresh->rectSlider()->backgroundImage().isNull());
    EXPECT_EQ(fresh->hiddenSections(), std::vector<int>{0});
    // The setting alone is changed, with no call on `fresh`, and its sections must still swap.
    MVSettings::setInteger(MVColorEditorController::Editor, MVSettingColorEditorViewKey);
    EXPECT_EQ(fresh->hiddenSections(), (std::vector<int>{1, 2, 3, 4}));
    delete fresh;
}

TEST_F(MVColorEditorControllerTest, TheValueRowsAreBoundToTheColoursComponents) {
    MVSliderNumerTableViewCell* hue = editor->valueCell(QStringLiteral("hue"));
    ASSERT_NE(hue, nullptr);
    // The qualified name is needed to reach the bound property, since QObject has a property() of
    // its own.
    EXPECT_EQ(hue->slider()->MVBoundControl::property(), color->properties()->propertyForKey(QStringLiteral("hue")));
    // Switches off the sliders but not the number fields, so a value can still be typed.
    editor->enableColorSliders(false);
    EXPECT_FALSE(hue->slider()->isEnabled());
    EXPECT_TRUE(hue->numericField()->isEnabled());
    // A new colour binds the rows to it.
    const auto other = KivColorPresetItem::blackColor();
    editor->setColor(other);
    EXPECT_EQ(editor->valueCell(QStringLiteral("black"))->slider()->MVBoundControl::property(),
              other->properties()->propertyForKey(QStringLiteral("black")));
    EXPECT_EQ(editor->hexTextField()->text(), QStringLiteral("000000"));
}

TEST_F(MVColorEditorControllerTest, ANarrowWidthHidesTheTitleAndOnlyAStandaloneEditorHasNoClose) {
    // The limit lies between 320 and 321, so the pair pins it from both sides.
    editor->fixTitleForIphone({320, 600});
    EXPECT_EQ(editor->titleLabel()->text(), QString());
    editor->fixTitleForIphone({321, 600});
    EXPECT_FALSE(editor->titleLabel()->text().isEmpty());
    // isHidden() tells whether the button itself was hidden, whatever the state of the widgets
    // around it.
    EXPECT_FALSE(editor->closeButton()->isHidden());
    editor->setStandalone(true);
    EXPECT_TRUE(editor->closeButton()->isHidden());
}

}  // namespace
