// The tool buttons' clicks, double clicks and holds on a manual clock.
#include "tests/app/panels/tools/ToolsFixtures.h"

#include <QListWidget>

using toolsfixtures::ToolsTest;

namespace {

// An active document with a selection that counts the deselections asked of it.
class SelectedDocument : public KivToolDocument {
public:
    // A selection is always reported, even after deselect(), so a second deselection would still
    // be asked for and counted.
    bool hasSelection() const override { return true; }
    void deselect() override { ++deselections; }
    int deselections = 0;
};

}  // namespace

class MVToolIpadButtonTest : public ToolsTest {
protected:
    // Presses the button, holds it past the long press and lets go.
    static void hold(MVToolIpadButton* button) {
        QTest::mousePress(button, Qt::LeftButton);
        // The long press comes between 0.24 and 0.26 seconds, as the hold test below brackets it,
        // so 0.3 is past it.
        advance(0.3);
        QTest::mouseRelease(button, Qt::LeftButton);
    }
};

TEST_F(MVToolIpadButtonTest, AClickOnAnotherButtonActivatesItsToolAtOnce) {
    MVToolIpadButton* eraser = button(QStringLiteral("Eraser"));
    ASSERT_NE(eraser, nullptr);
    QTest::mouseClick(eraser, Qt::LeftButton);
    EXPECT_EQ(activeName(), QStringLiteral("Eraser"));
    // No timer may be left: a button that is not selected acts without waiting to see whether a
    // second click follows.
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
    EXPECT_TRUE(eraser->isSelected());
    EXPECT_FALSE(button(QStringLiteral("Paint"))->isSelected());
}

TEST_F(MVToolIpadButtonTest, AClickOnTheSelectedPackOpensItsSubtoolsAfterTheDelay) {
    MVToolIpadButton* paint = button(QStringLiteral("Paint"));
    ASSERT_NE(paint, nullptr);
    ASSERT_TRUE(paint->isSelected());
    QTest::mouseClick(paint, Qt::LeftButton);
    // The two steps bracket the delay: the list is still closed at 0.19 seconds and open at 0.21.
    advance(0.19);
    EXPECT_FALSE(subtoolsShown());
    advance(0.02);
    ASSERT_TRUE(subtoolsShown());
    QStringList names;
    for (const auto& shown : column->subtoolsController()->toolsArray()) names << shown->name();
    EXPECT_EQ(names, (QStringList{"Paint", "Pencil", "Wet Paint"}));
    // Opening the list only offers the pack's tools; the active one does not change until a row is
    // chosen.
    EXPECT_EQ(activeName(), QStringLiteral("Paint"));
}

TEST_F(MVToolIpadButtonTest, TwoClicksWithinTheDelayRunTheDoubleTapActionAndOpenNothing) {
    const auto document = std::make_shared<SelectedDocument>();
    // The lambda holds its own share of the document, so the source stays valid however long it is
    // kept.
    KivToolDocument::setSource([document] { return document; });
    activate(QStringLiteral("KivSelectRectTool"));
    MVToolIpadButton* select = button(QStringLiteral("Select Rectangle"));
    ASSERT_NE(select, nullptr);
    // The button needs subtools, because only then does the first click start the delayed opening
    // that the second must cancel.
    ASSERT_TRUE(select->hasSubTools());
    QTest::mouseClick(select, Qt::LeftButton);
    // The second click comes 0.1 seconds after the first, while the opening is still pending.
    advance(0.1);
    QTest::mouseDClick(select, Qt::LeftButton);
    QTest::mouseRelease(select, Qt::LeftButton);
    EXPECT_EQ(document->deselections, 1);
    // Well past both the click delay and the long press, nothing left over from either click may
    // open the list or deselect again.
    advance(1.0);
    EXPECT_FALSE(subtoolsShown());
    EXPECT_EQ(document->deselections, 1);
    EXPECT_EQ(activeName(), QStringLiteral("Select Rectangle"));
}

TEST_F(MVToolIpadButtonTest, HoldingAPackButtonOpensItsSubtoolsAndTheReleaseDoesNothing) {
    // With the Eraser active, a plain click on this button would activate Paint. The Eraser still
    // being active at the end therefore shows that the release was ignored.
    activate(QStringLiteral("KivEraserTool"));
    MVToolIpadButton* paint = button(QStringLiteral("Paint"));
    ASSERT_NE(paint, nullptr);
    QTest::mousePress(paint, Qt::LeftButton);
    // The long press is bracketed: nothing at 0.24 seconds, the list open at 0.26 with the button
    // still down.
    advance(0.24);
    EXPECT_FALSE(subtoolsShown());
    advance(0.02);
    EXPECT_TRUE(subtoolsShown());
    EXPECT_TRUE(paint->isLongPress());
    QTest::mouseRelease(paint, Qt::LeftButton);
    // The flag lasts only until the release, so it cannot swallow the next click.
    EXPECT_FALSE(paint->isLongPress());
    advance(1.0);
    EXPECT_EQ(activeName(), QStringLiteral("Eraser"));
    EXPECT_TRUE(subtoolsShown());
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
}

TEST_F(MVToolIpadButtonTest, ASingleToolButtonHasNoHoldAndActsOnRelease) {
    MVToolIpadButton* eraser = button(QStringLiteral("Eraser"));
    ASSERT_NE(eraser, nullptr);
    ASSERT_FALSE(eraser->hasSubTools());
    QTest::mousePress(eraser, Qt::LeftButton);
    // A full second is far beyond the long press, yet a button with a single tool neither opens a
    // list nor acts before the release.
    advance(1.0);
    EXPECT_FALSE(subtoolsShown());
    EXPECT_EQ(activeName(), QStringLiteral("Paint"));
    QTest::mouseRelease(eraser, Qt::LeftButton);
    EXPECT_EQ(activeName(), QStringLiteral("Eraser"));
}

TEST_F(MVToolIpadButtonTest, HoldingTheActivePackAgainWhileItsListIsShownClosesIt) {
    MVToolIpadButton* paint = button(QStringLiteral("Paint"));
    ASSERT_NE(paint, nullptr);
    hold(paint);
    ASSERT_TRUE(subtoolsShown());
    // The first hold opened the list of the active pack, so the same gesture now closes it.
    // Neither release may count as a click, which would bring the list back or switch tools.
    hold(paint);
    EXPECT_FALSE(subtoolsShown());
}

TEST_F(MVToolIpadButtonTest, APackShowsTheToolAtItsStoredIndexOrItsFirstTool) {
    // Indexes count from zero within the pack: 0 is Paint, 1 Pencil, 2 Wet Paint. An index above
    // the range (5), one below it (-1) and a missing one fall back to the first tool.
    const struct {
        QVariant index;
        QString shown;
    } cases[] = {{1, "Pencil"}, {2, "Wet Paint"}, {5, "Paint"}, {-1, "Paint"}, {QVariant(), "Paint"}};
    for (const auto& c : cases) {
        QVariantMap indexes;
        // The setting maps the pack's number, written as a string, to an index. An invalid variant
        // leaves the key out altogether, which is the case of a pack never chosen from.
        if (c.index.isValid()) indexes.insert(QStringLiteral("3"), c.index);
        MVSettings::setDictionary(indexes, MVSettingCurrentIndexInToolPacksKey);
        const auto current = MVToolIpadButton::currentToolInPack(3);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->name(), c.shown) << c.index.toString().toStdString();
    }
}

TEST_F(MVToolIpadButtonTest, ChoosingTheThirdToolOfAPackStoresItsIndexAndSelectsThePackButton) {
    activate(QStringLiteral("KivEraserTool"));
    MVToolIpadButton* paint = button(QStringLiteral("Paint"));
    ASSERT_NE(paint, nullptr);
    // Paint is not active here, but a hold opens the list of a pack without selecting it first.
    hold(paint);
    ASSERT_TRUE(subtoolsShown());
    MVSubtoolsIpadTableViewController* list = column->subtoolsController();
    EXPECT_EQ(list->size(), QSize(200, 150));
    QListWidget* table = list->tableView();
    ASSERT_EQ(table->count(), 3);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(2)).center());
    // A missing dictionary or key would read as 0 through value_or() and toInt(), which cannot be
    // mistaken for the expected 2.
    EXPECT_EQ(MVSettings::dictionaryForKey(MVSettingCurrentIndexInToolPacksKey).value_or(QVariantMap())
                  .value(QStringLiteral("3"))
                  .toInt(),
              2);
    EXPECT_EQ(activeName(), QStringLiteral("Wet Paint"));
    EXPECT_FALSE(subtoolsShown());
    EXPECT_EQ(paint->tool()->name(), QStringLiteral("Wet Paint"));
    EXPECT_TRUE(paint->isSelected());
    // The lookup goes by the tool shown at the moment, so the same button is now found under its
    // new name.
    EXPECT_EQ(button(QStringLiteral("Wet Paint")), paint);

    // When another tool takes over, the button loses its selection but keeps the chosen tool
    // instead of going back to the pack's first.
    activate(QStringLiteral("KivSmudgeTool"));
    EXPECT_FALSE(paint->isSelected());
    EXPECT_EQ(paint->tool()->name(), QStringLiteral("Wet Paint"));
}

// Every tool of the column shows its own picture: none of them a blank button.
TEST_F(MVToolIpadButtonTest, EveryToolHasItsPictureInTheResources) {
    for (const auto& tool : container->tools()) {
        const auto name = tool->iconName();
        // Tools without an icon name have no picture to check.
        if (!name) continue;
        SCOPED_TRACE(name->toStdString());
        const QImage picture = tool->icon();
        ASSERT_FALSE(picture.isNull());
        // A picture can load and still be empty, so more than 20 pixels must be over half opaque.
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) drawn += qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 20);
    }
}

// The pan tool held under the space bar shows on its pack's button while it is
// active; afterwards the button shows the tool the pack keeps again.
TEST_F(MVToolIpadButtonTest, APackButtonShowsItsKeptToolAgainOnceAHeldToolGivesWay) {
    MVToolIpadButton* zoom = button(QStringLiteral("Zoom"));
    ASSERT_NE(zoom, nullptr);
    const auto kept = zoom->tool();
    const auto pan = container->toolByClassName(QStringLiteral("KivPanTool"));
    ASSERT_TRUE(pan);
    // The pan tool must belong to the pack this button stands for; otherwise its activation would
    // have no reason to change the button.
    ASSERT_EQ(pan->toolpack(), kept->toolpack());
    activate(QStringLiteral("KivPanTool"));
    EXPECT_EQ(zoom->tool(), pan);
    // Activating a tool of another pack ends the temporary display. The pan tool must not have
    // become the pack's kept tool on the way.
    activate(QStringLiteral("KivPaintTool"));
    EXPECT_EQ(zoom->tool(), kept);
    EXPECT_FALSE(zoom->isSelected());
}
