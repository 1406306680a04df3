// The style toggles and the script row, bound to a real text tool and pressed
// through their buttons.
#include "FontPickerFixtures.h"

#include "app/panels/text/MVFontScriptTableViewCell.h"
#include "app/panels/text/MVFontStyleTableViewCell.h"
#include "app/panels/text/MVFontStyleView.h"
#include "app/panels/text/MVFontToggleButton.h"

#include <QDir>
#include <QFile>
#include <QVBoxLayout>

namespace {

using fontpickerfixtures::FontPickerTest;

// Checks the style buttons and the script row by pressing them and reading the tool's typeface and
// settings back. Bold and italic work by swapping the typeface for another face of the view's
// family, so they depend on the fonts installed; underline, strikethrough and script are plain
// numbers in the tool's properties. Views take their first state when they are made, so the tests
// set the tool up before making one.
class MVFontStyleViewTest : public FontPickerTest {
protected:
    // A style view for the tool's family, as wide as a panel.
    std::unique_ptr<MVFontStyleView> styleView(const QString& family) {
        auto view = std::make_unique<MVFontStyleView>();
        // The family is handed over and not read from the tool, so a test can give the view one
        // that the tool does not use, or none.
        view->configure(KivTextTool::FontUnderlineKey, KivTextTool::FontStrikethroughKey,
                        KivTextTool::FontTypefaceObjectName, family, properties());
        view->resize(320, 44);
        view->show();
        return view;
    }
    // A mixed or unset typeface, nullopt in the tool, reads as an empty string here.
    QString typeface() const { return tool->fontTypeface().value_or(QString()); }
};

TEST_F(MVFontStyleViewTest, SubscriptTurnsSuperscriptOffAndPressedAgainClearsTheScript) {
    // One setting holds both buttons: 1 is superscript, -1 subscript and 0 neither, so the two can
    // never be on together. The presses below take it from 1 to -1, to 0 and back to 1.
    properties()->setInteger(1, KivTextTool::TextSuperscriptKey);
    MVFontScriptTableViewCell cell(properties());
    cell.resize(320, 44);
    cell.show();
    ASSERT_TRUE(cell.superscriptButton()->isSelected());
    ASSERT_FALSE(cell.subscriptButton()->isSelected());

    press(cell.subscriptButton());
    EXPECT_EQ(properties()->integerForKey(KivTextTool::TextSuperscriptKey), -1);
    EXPECT_FALSE(cell.superscriptButton()->isSelected());
    EXPECT_TRUE(cell.subscriptButton()->isSelected());

    press(cell.subscriptButton());
    EXPECT_EQ(properties()->integerForKey(KivTextTool::TextSuperscriptKey), 0);
    EXPECT_FALSE(cell.subscriptButton()->isSelected());

    press(cell.superscriptButton());
    EXPECT_EQ(properties()->integerForKey(KivTextTool::TextSuperscriptKey), 1);
}

TEST_F(MVFontStyleViewTest, TheScriptRowShowsTheValueItIsMadeWith) {
    const struct {
        int value;
        bool superscript;
        bool subscript;
    } cases[] = {{1, true, false}, {-1, false, true}, {0, false, false}};
    for (const auto& c : cases) {
        properties()->setInteger(c.value, KivTextTool::TextSuperscriptKey);
        // A new row for each value, neither shown nor settled, so the buttons must be right as
        // soon as the constructor is done.
        const MVFontScriptTableViewCell cell(properties());
        EXPECT_EQ(cell.superscriptButton()->isSelected(), c.superscript) << c.value;
        EXPECT_EQ(cell.subscriptButton()->isSelected(), c.subscript) << c.value;
    }
}

TEST_F(MVFontStyleViewTest, BoldAndItalicSwapTheTypefaceForItsSisterAndBack) {
    // Bold keeps the slant, so "Oblique" becomes "Bold Oblique", and italic keeps the weight. The
    // slanted faces are called "Oblique" in DejaVu Sans and "Italic" in DejaVu Serif, and both
    // have to be found.
    const struct {
        const char* family;
        const char* start;
        bool italic;
        const char* on;
    } cases[] = {{"DejaVu Sans", "Book", false, "Bold"},
                 {"DejaVu Sans", "Oblique", false, "Bold Oblique"},
                 {"DejaVu Sans", "Book", true, "Oblique"},
                 {"DejaVu Serif", "Bold", true, "Bold Italic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.start);
        tool->setFontFamily(QString::fromLatin1(c.family));
        tool->setFontTypeface(QString::fromLatin1(c.start));
        // Made after the typeface is set, so that the button starts unselected and the first press
        // switches it on.
        const auto view = styleView(c.family);
        MVFontToggleButton* button = c.italic ? view->italicButton() : view->boldButton();
        ASSERT_TRUE(button->isEnabled());
        ASSERT_FALSE(button->isSelected());
        press(button);
        EXPECT_TRUE(button->isSelected());
        EXPECT_EQ(typeface(), c.on);
        press(button);
        EXPECT_FALSE(button->isSelected());
        EXPECT_EQ(typeface(), c.start);
    }
}

TEST_F(MVFontStyleViewTest, ABoldTypefaceShowsBoldOnAndAFamilyWithoutSistersDisablesBoldAndItalic) {
    tool->setFontTypeface(QStringLiteral("Bold Oblique"));
    const auto boldOblique = styleView("DejaVu Sans");
    EXPECT_TRUE(boldOblique->boldButton()->isSelected());
    EXPECT_TRUE(boldOblique->italicButton()->isSelected());

    // Only regular faces; and no family at all.
    for (const QString& family : {QStringLiteral("DejaVu Math TeX Gyre"), QString()}) {
        const auto view = styleView(family);
        EXPECT_FALSE(view->boldButton()->isEnabled()) << family.toStdString();
        EXPECT_FALSE(view->italicButton()->isEnabled()) << family.toStdString();
        EXPECT_TRUE(view->underlineButton()->isEnabled());
        EXPECT_TRUE(view->strikethroughButton()->isEnabled());
        const QString before = typeface();
        // Qt gives a disabled widget no mouse presses, so the typeface must stay as it was.
        press(view->boldButton());
        EXPECT_EQ(typeface(), before);
    }
}

TEST_F(MVFontStyleViewTest, AChangeOfTheFontListEnablesAndMarksTheButtonsAfresh) {
    // A family that arrives after the view was made: bold comes with its Bold face.
    const QString family = QStringLiteral("Morvessan Pair Sans");
    // No font of this family is known yet, so the view starts with bold disabled.
    const auto view = styleView(family);
    EXPECT_FALSE(view->boldButton()->isEnabled());
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVESSAN_TEST_COLLECTION), QDir(userFolder).filePath("MorvessanPairSans.ttc")));
    manager->refresh();
    // The same view is read straight after refresh(), so it has to follow the manager's change by
    // itself and at once. Italic stays disabled, as the new family brings no slanted face.
    EXPECT_TRUE(view->boldButton()->isEnabled());
    EXPECT_FALSE(view->italicButton()->isEnabled());
    // Until here the tool was still on DejaVu Sans. It needs the new family's regular face for the
    // press to have a Bold sister to swap to.
    tool->setFontFamily(family);
    tool->setFontTypeface(QStringLiteral("Regular"));
    press(view->boldButton());
    EXPECT_EQ(typeface(), "Bold");
    EXPECT_TRUE(view->boldButton()->isSelected());
}

TEST_F(MVFontStyleViewTest, UnderlineAndStrikethroughSwitchTheirSettingsBetweenOneAndZero) {
    const auto view = styleView("DejaVu Sans");
    for (const auto& [button, key] : {std::pair{view->underlineButton(), KivTextTool::FontUnderlineKey},
                                      std::pair{view->strikethroughButton(), KivTextTool::FontStrikethroughKey}}) {
        press(button);
        EXPECT_EQ(properties()->integerForKey(key), 1) << key.toStdString();
        EXPECT_TRUE(button->isSelected());
        press(button);
        EXPECT_EQ(properties()->integerForKey(key), 0) << key.toStdString();
        EXPECT_FALSE(button->isSelected());
    }
    // A view made while underline is on shows it.
    properties()->setInteger(1, KivTextTool::FontUnderlineKey);
    // The view is a temporary that lives until the end of this statement, long enough for its
    // button to be read.
    EXPECT_TRUE(styleView("DejaVu Sans")->underlineButton()->isSelected());
}

TEST_F(MVFontStyleViewTest, TheButtonsCentresFollowTheFifthsOfTheWidthWhenItChanges) {
    const auto view = styleView("DejaVu Sans");
    for (const int width : {320, 500, 261}) {
        view->resize(width, 44);
        const float step = static_cast<float>(width) / 5;
        int k = 1;
        for (const MVFontToggleButton* button :
             {view->boldButton(), view->italicButton(), view->underlineButton(), view->strikethroughButton()}) {
            // The left edge is the centre less half the 44 pixel width, cut to a whole pixel and
            // not rounded. At 320 the step is 64 and the edges are 42, 106, 170 and 234; at 261 it
            // is 52.2, and the third edge, 134.6, becomes 134.
            EXPECT_EQ(button->x(), static_cast<int>(static_cast<float>(k) * step - 22)) << width << " " << k;
            EXPECT_EQ(button->width(), 44);
            ++k;
        }
    }
}

TEST_F(MVFontStyleViewTest, TheStyleRowsOverTheWindow) {
    // The two rows in a panel over the main view, as the text panel will hold them.
    QWidget panel;
    // Room for two rows of 44 pixels, with the layout's margins and spacing set to zero.
    panel.setFixedSize(320, 88);
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tool->setFontTypeface(QStringLiteral("Bold"));
    properties()->setInteger(1, KivTextTool::FontUnderlineKey);
    properties()->setInteger(-1, KivTextTool::TextSuperscriptKey);
    auto* style = new MVFontStyleTableViewCell(properties(), QStringLiteral("DejaVu Sans"));
    auto* script = new MVFontScriptTableViewCell(properties());
    // The layout makes the panel the parent of both rows, so they are deleted along with it.
    layout->addWidget(style);
    layout->addWidget(script);
    app->presentPanel(&panel, nullptr);
    settle();
    EXPECT_TRUE(style->fontStyleView()->boldButton()->isSelected());
    EXPECT_TRUE(style->fontStyleView()->underlineButton()->isSelected());
    EXPECT_TRUE(script->subscriptButton()->isSelected());
    keepScreenshot(QStringLiteral("style-rows"));
    // The panel is local to the test while the app controller lives on until TearDown, so it has
    // to be dismissed before it goes out of scope.
    app->dismissPopover(&panel, {});
}

}  // namespace
