// The menu model: finding items by title, the enabled rule against the active
// document, check boxes, and how an executed submenu item is reported upward.
#include "tests/app/documents/DocumentControllerFixtures.h"

#include "app/menus/MVDetailMenuViewModel.h"
#include "app/menus/MVDropDownMenuViewModel.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVSubmenuItem.h"
#include "engine/graph/KivProcessingManager.h"

#include <stdexcept>

namespace {

using documentfixtures::ControllerTest;
using Items = MVMenu::Items;

// A plain item with a title and nothing else; tests add accessors or marks as they need them.
std::shared_ptr<MVMenuItem> item(const QString& title) { return std::make_shared<MVMenuItem>(title); }

// Wraps finished items in a menu and puts a titled item over it. Calls nest, so trees are built
// from the inside out.
std::shared_ptr<MVSubmenuItem> submenu(const QString& title, Items items) {
    return std::make_shared<MVSubmenuItem>(title, MVMenu::initWithItems(std::move(items)));
}

TEST(MVMenuTest, ItemsAreFoundDepthFirstChildrenBeforeTheirParentAndOnlyBelowTheNamedParent) {
    // Edit > [Select All, Find > [Find]], Select All, New > [New, Empty], Layers > [Copy], Edit2 > [Copy]
    const auto editSelectAll = item("Select All");
    const auto innerFind = item("Find");
    const auto find = submenu("Find", {innerFind});
    const auto edit = submenu("Edit", {editSelectAll, MVMenuItem::separator(), find});
    const auto topSelectAll = item("Select All");
    const auto innerNew = item("New");
    const auto empty = item("Empty");
    const auto newMenu = submenu("New", {innerNew, empty});
    const auto layersCopy = item("Copy");
    const auto editCopy = item("Copy");
    const auto layers = submenu("Layers", {layersCopy});
    // A second top-level item titled "Edit". Looking for "Copy" in "Edit" has to pass the first
    // one, which holds no such item, and go on to this one.
    const auto edit2 = submenu("Edit", {editCopy});
    // Has an empty title that is not null. It stands last in the tree, so the separator inside
    // Edit is met before it.
    const auto empty2 = item("");
    // The order matters to the cases: "Select All" comes before Edit, and Layers before the second
    // Edit, so a lookup without a parent meets those first.
    const auto main = MVMenu::initWithItems({topSelectAll, edit, newMenu, layers, edit2, empty2});

    // No parent calls the lookup by title alone, while an empty string is passed on as a real
    // parent title that nothing here matches.
    struct Case {
        QString name;
        std::optional<QString> parent;
        std::shared_ptr<MVMenuItem> expected;
    };
    const std::vector<Case> cases = {
        {"Select All", std::nullopt, topSelectAll},  // earlier items first
        {"Select All", QString("Edit"), editSelectAll},
        {"Find", std::nullopt, innerFind},           // a child before the submenu item holding it
        {"Find", QString("Edit"), find},
        {"New", std::nullopt, innerNew},
        {"New", QString("New"), innerNew},
        {"Empty", QString("New"), empty},
        {"Copy", QString("Edit"), editCopy},         // the Layers copy comes first, under another parent
        {"Copy", std::nullopt, layersCopy},
        {"Layers", QString(""), nullptr},            // top-level items never match with a parent
        {"", QString(""), nullptr},
        {"select all", std::nullopt, nullptr},       // exact and case-sensitive
        {"Missing", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + " in " + c.parent.value_or("anywhere")).toStdString());
        // Compares pointers, so the very item must be returned; another one with the same title
        // fails.
        EXPECT_EQ(c.parent ? main->itemForName(c.name, *c.parent) : main->itemForName(c.name), c.expected);
    }
    // Separators have no title and never match, not even an empty one.
    EXPECT_EQ(main->itemForName(QString()), empty2);
}

TEST(MVMenuTest, ACheckBoxComesOnlyWithACheckedAccessor) {
    const auto plain = item("Plain");
    // Without an accessor the stored flag is what isChecked() returns, but setting it does not
    // give the item a check box.
    plain->setChecked(true);
    EXPECT_FALSE(plain->hasCheckbox());
    EXPECT_TRUE(plain->isChecked());

    const auto toggle = item("Toggle");
    bool on = false;
    // The accessor is asked anew at each isChecked(): changing `on` below changes the answer with
    // no further call on the item.
    toggle->setCheckedAccessorBlock([&on] { return on; });
    toggle->setChecked(true);  // the accessor decides
    EXPECT_TRUE(toggle->hasCheckbox());
    EXPECT_FALSE(toggle->isChecked());
    on = true;
    EXPECT_TRUE(toggle->isChecked());

    // The view model must pass the items' answers through by index: Plain is 0, Toggle is 1.
    const MVDropDownMenuViewModel level(MVMenu::initWithItems({plain, toggle}));
    EXPECT_FALSE(level.hasCheckboxAtIndex(0));
    EXPECT_TRUE(level.hasCheckboxAtIndex(1));
    EXPECT_TRUE(level.isCheckedAtIndex(1));
}

// A submenu item's action is reserved for opening its menu, so setAction throws and must leave the
// item unchanged.
TEST(MVMenuTest, ASubmenuItemRefusesAPlainActionAndStaysAsItWas) {
    const auto opens = submenu("Open Recent", {item("One")});
    int runs = 0;
    // Caught by hand so that the message can be compared as well. FAIL() returns from the test and
    // throws nothing, so the handler below cannot swallow it.
    try {
        opens->setAction([&runs] { ++runs; });
        FAIL() << "the action was taken";
    } catch (const std::logic_error& refusal) {
        EXPECT_STREQ(refusal.what(), "For submenu item use setSubmenuAction: instead of setAction:");
    }
    EXPECT_FALSE(opens->action());
    // Running the item shows that nothing of the refused action was kept, and that it can be run
    // with no handler set.
    opens->execute();
    EXPECT_EQ(runs, 0);
}

TEST(MVMenuTest, AnExecutedSubmenuItemReachesTheHandlersWithItsPositionSeparatorsCounted) {
    // Built innermost first, since each submenu takes its items finished: Deep goes into Second,
    // Second into First.
    const auto deep = submenu("Deep", {item("Leaf")});
    const auto second = submenu("Second", {item("A"), MVMenuItem::separator(), deep});
    const auto first = submenu("First", {item("Plain"), MVMenuItem::separator(), second});
    const auto main = MVMenu::initWithItems({item("Top"), first});
    const auto root = MVRootMenu::initWithMainMenu(main, nullptr);
    EXPECT_EQ(root->helper(), nullptr);

    std::vector<std::pair<std::shared_ptr<MVMenu>, unsigned>> atRoot;
    // The handler gets the submenu being opened and the position of its item in the menu above.
    // "Top" is 0, so First is reported with 1.
    root->setSubmenuSelectionHandler([&](const std::shared_ptr<MVMenu>& menu, unsigned index) { atRoot.emplace_back(menu, index); });
    first->execute();
    ASSERT_EQ(atRoot.size(), 1u);
    EXPECT_EQ(atRoot[0].first, first->submenu());
    EXPECT_EQ(atRoot[0].second, 1u);
    // The links upward: a submenu knows the menu that holds it, and an item knows the submenu item
    // it lives under.
    EXPECT_EQ(first->submenu()->parent(), main);
    EXPECT_EQ(second->parentItem(), first);

    // The open pull-down menu hears of every level opened below it.
    const auto detail = first->submenu()->viewModel();
    EXPECT_EQ(first->submenu()->viewModel(), detail);  // made once and kept
    std::vector<std::pair<QString, unsigned>> opened;
    // Records each opened level by the title of its first item, which differs from level to level
    // here: "A" for Second and "Leaf" for Deep.
    detail->setDidSelectItem([&](const std::shared_ptr<MVDropDownMenuViewModel>& level, unsigned index) {
        opened.emplace_back(level->itemNameAtIndex(0), index);
    });
    // In First, "Plain" is 0 and the separator 1, so index 2 opens Second.
    detail->firstLevel()->selectItemAtIndex(2);  // "Second", after one separator
    // Executed on the item itself and not through a view model, yet the same open menu must hear
    // of it.
    second->submenu()->items()[2]->execute();    // "Deep", one level further
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(QString("A"), 2u));
    EXPECT_EQ(opened[1], std::make_pair(QString("Leaf"), 2u));
    // Openings below the pull-down menu go to its own handler: the root still has only the one
    // report from first->execute().
    EXPECT_EQ(atRoot.size(), 1u);
}

class MVMenuEnabledRuleTest : public ControllerTest {
protected:
    // The test starts a gesture and never ends it, and that state sits in a shared instance.
    // Without the reset it would carry over into later tests and disable their items.
    void TearDown() override {
        KivProcessingManager::resetSharedInstance();
        ControllerTest::TearDown();
    }
};

// One tree is checked in three states, each with the accessors answering true and then false.
TEST_F(MVMenuEnabledRuleTest, ItemsFollowTheActiveDocumentItsGestureAndTheirOwnMarks) {
    // View > [Show Grid, Snapping > [Snap To Grid]], File > [Save], Edit > [Undo Stroke, Redo, Cut]
    const auto showGrid = item("Show Grid");
    const auto snapToGrid = item("Snap To Grid");
    const auto snapping = submenu("Snapping", {snapToGrid});
    const auto view = submenu("View", {showGrid, snapping});
    const auto save = item("Save");
    const auto withoutDocument = item("New Empty...");
    // This mark lifts only the need for a document; the item's accessor can still disable it.
    withoutDocument->setEnabledWithoutActiveDocument(true);
    const auto file = submenu("File", {withoutDocument, save});
    const auto undo = item("Undo Stroke");
    const auto redo = item("Redo");
    const auto cut = item("Cut");
    const auto edit = submenu("Edit", {undo, redo, cut});
    const auto root = MVRootMenu::initWithMainMenu(MVMenu::initWithItems({file, edit, view}), nullptr);
    // One flag answers for all six items listed below. Redo and the submenu items get no accessor
    // on purpose, to show that such an item counts as willing: Redo stays enabled when the flag is
    // false.
    bool accessor = true;
    for (const auto& each : {save, withoutDocument, undo, cut, showGrid, snapToGrid})
        each->setEnabledAccessorBlock([&accessor] { return accessor; });

    EXPECT_TRUE(snapToGrid->isItemInViewMenu());  // two levels below View
    EXPECT_TRUE(showGrid->isItemInViewMenu());
    // Only items below View count, at whatever depth; View itself does not.
    EXPECT_FALSE(view->isItemInViewMenu());
    EXPECT_FALSE(save->isItemInViewMenu());
    // The title decides: "Undo Stroke" is recognised although it says more than "Undo", while
    // "Und" and the lowercase "undo" are not.
    EXPECT_TRUE(undo->isUndoOrRedo());
    EXPECT_FALSE(item("Und")->isUndoOrRedo());
    EXPECT_FALSE(item("undo")->isUndoOrRedo());

    enum class State { NoDocument, Document, Gesture };
    struct Case {
        State state;
        bool accessor;
        std::vector<std::pair<std::shared_ptr<MVMenuItem>, bool>> expected;
    };
    // The order of rows is fixed. The document, once made, stays open and the gesture is never
    // ended, so rows without a document come first and gesture rows last. Each row lists only the
    // items it is about.
    const std::vector<Case> cases = {
        // Without a document only the marked item can be enabled; its accessor still decides.
        {State::NoDocument, true, {{withoutDocument, true}, {save, false}, {undo, false}, {file, false}, {snapToGrid, false}}},
        {State::NoDocument, false, {{withoutDocument, false}}},
        {State::Document, true, {{save, true}, {cut, true}, {undo, true}, {redo, true}, {showGrid, true}, {snapToGrid, true}, {file, true}}},
        {State::Document, false, {{save, false}, {undo, false}, {snapToGrid, false}, {redo, true}, {file, true}}},
        // During a gesture only submenu items, Undo and Redo follow their accessors.
        {State::Gesture, true, {{save, false}, {cut, false}, {showGrid, false}, {snapToGrid, false}, {undo, true}, {redo, true}, {file, true}, {snapping, true}}},
        {State::Gesture, false, {{undo, false}}},
    };
    std::shared_ptr<MVDocument> document;
    for (const Case& c : cases) {
        // Packs the row into one number for failure messages: 11 is Document with the accessor
        // true, 20 is Gesture with it false.
        SCOPED_TRACE(static_cast<int>(c.state) * 10 + c.accessor);
        // Made at the first row that needs it and then kept, so the later rows share one document.
        if (c.state != State::NoDocument && !document) document = newDocument();
        // Confirms that the controller is in the row's state before any item is judged by it.
        ASSERT_EQ(controller_->activeMVDocument() != nullptr, c.state != State::NoDocument);
        if (c.state == State::Gesture) KivProcessingManager::sharedInstance().toolGestureStarted();
        // Set after the state is in place; the accessors read it through their reference when
        // isEnabled() is called.
        accessor = c.accessor;
        for (const auto& [shown, enabled] : c.expected) EXPECT_EQ(shown->isEnabled(), enabled) << shown->title().toStdString();
    }
}

}  // namespace
