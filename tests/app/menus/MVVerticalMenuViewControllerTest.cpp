// One level of a pull-down menu on the desktop: the rows are asked of the
// model when the menu opens, and a row chosen by its shortcut while the menu
// is closed runs its item only when the model enables it then.
#include "tests/app/documents/DocumentControllerFixtures.h"

#include "app/menus/MVDropDownMenuViewModel.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVSubmenuItem.h"
#include "app/menus/MVVerticalMenuViewController.h"

#include <QAction>

namespace {

class MVVerticalMenuViewControllerTest : public documentfixtures::ControllerTest {};

TEST_F(MVVerticalMenuViewControllerTest, RowsFollowTheModelWhenShownAndRunTheirItemsOnlyWhenItEnablesThem) {
    bool allowed = false;
    bool checked = false;
    int saves = 0;
    const auto save = std::make_shared<MVMenuItem>("Save");
    save->setEnabledWithoutActiveDocument(true);
    save->setAction([&saves] { ++saves; });
    save->setEnabledAccessorBlock([&allowed] { return allowed; });
    const auto grid = std::make_shared<MVMenuItem>("Show Grid");
    grid->setEnabledWithoutActiveDocument(true);
    grid->setAction([] {});
    grid->setCheckedAccessorBlock([&checked] { return checked; });
    const auto unbound = std::make_shared<MVMenuItem>("Print...");
    const auto more = std::make_shared<MVSubmenuItem>("More", MVMenu::initWithItems({std::make_shared<MVMenuItem>("Deeper")}));
    MVVerticalMenuViewController menu(std::make_shared<MVDropDownMenuViewModel>(
        MVMenu::initWithItems({save, MVMenuItem::separator(), grid, unbound, more})));

    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actionAtIndex(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_TRUE(menu.actionAtIndex(4)->menu());
    EXPECT_EQ(menu.actionAtIndex(4)->menu()->actions().size(), 1);

    // Closed, the rows that can run keep their shortcuts alive; the unbound one cannot.
    EXPECT_TRUE(menu.actionAtIndex(0)->isEnabled());
    EXPECT_FALSE(menu.actionAtIndex(3)->isEnabled());
    menu.actionAtIndex(0)->trigger();  // the model says no
    EXPECT_EQ(saves, 0);
    allowed = true;
    menu.actionAtIndex(0)->trigger();
    EXPECT_EQ(saves, 1);

    // Opening asks the model afresh: the check mark, the enabled states.
    allowed = false;
    checked = true;
    emit menu.aboutToShow();
    EXPECT_FALSE(menu.actionAtIndex(0)->isEnabled());
    EXPECT_TRUE(menu.actionAtIndex(2)->isCheckable());
    EXPECT_TRUE(menu.actionAtIndex(2)->isChecked());
    EXPECT_FALSE(menu.actionAtIndex(3)->isCheckable());
    EXPECT_FALSE(menu.actionAtIndex(3)->isEnabled());
    EXPECT_FALSE(menu.actionAtIndex(4)->isEnabled());  // a submenu item needs a document or its mark
    emit menu.aboutToHide();
    EXPECT_TRUE(menu.actionAtIndex(0)->isEnabled());
}

}  // namespace
