/*
 * Turns a root menu model into widgets of a QMenuBar once, in the constructor; items added to the
 * model later get no widget here. Main items become menus or commands and helper items become
 * corner buttons, and their clicks find the way back to the items through weak pointers. Opening a
 * menu closes the panel and reports a presented menu, and hiding it reports the end. The
 * destructor takes the menus, commands and corner off the bar again.
 */
#include "app/menus/MVRootMenuBar.h"

#include "app/menus/MVDetailMenuViewModel.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVSubmenuItem.h"
#include "app/menus/MVVerticalMenuViewController.h"
#include "app/shell/MVAppController.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QToolButton>

namespace {

void dismissPanel() {
    if (MVAppController* app = MVAppController::sharedInstance()) (void)app->dismissPopoverIfNecessary(false, nullptr);
}

void setPresentingMenu(bool presenting) {
    if (MVAppController* app = MVAppController::sharedInstance()) app->setPresentingMenu(presenting);
}

}  // namespace

MVRootMenuBar::MVRootMenuBar(std::shared_ptr<MVRootMenu> model, QMenuBar* bar)
    : QObject(bar), bar_(bar), model_(std::move(model)) {
    if (!bar_ || !model_) return;
    if (const std::shared_ptr<MVMenu>& main = model_->main()) {
        for (const std::shared_ptr<MVMenuItem>& item : main->items()) {
            if (item->isSeparator()) {
                bar_->addSeparator();
                continue;
            }
            const auto submenuItem = std::dynamic_pointer_cast<MVSubmenuItem>(item);
            // A submenu item whose submenu is null lands here too and becomes a plain command of
            // the bar.
            if (!submenuItem || !submenuItem->submenu()) {
                QAction* command = bar_->addAction(item->title());
                const std::weak_ptr<MVMenuItem> weak = item;
                connect(command, &QAction::triggered, this, [weak] {
                    dismissPanel();
                    const auto chosen = weak.lock();
                    if (chosen && chosen->isEnabled()) chosen->execute();
                });
                commands_.emplace_back(command);
                continue;
            }
            auto* menu = new MVVerticalMenuViewController(submenuItem->submenu()->viewModel()->firstLevel(), bar_);
            menu->setTitle(item->title());
            const std::weak_ptr<MVMenuItem> weak = item;
            // The menu runs this before its refresh(), so whatever menuWillShowHandler_ changes on
            // the items already shows in the rows of this opening.
            menu->setWillShowHandler([this, weak] {
                dismissPanel();
                setPresentingMenu(true);
                const auto shown = weak.lock();
                if (shown && menuWillShowHandler_) menuWillShowHandler_(*shown);
            });
            // The menu passes this on to its nested submenus, so a choice at a deeper level closes
            // the panel first as well.
            menu->setWillChooseHandler(dismissPanel);
            connect(menu, &QMenu::aboutToHide, this, [] { setPresentingMenu(false); });
            bar_->addMenu(menu);
            menus_.emplace_back(item->title(), menu);
        }
    }
    const std::shared_ptr<MVMenu>& helper = model_->helper();
    if (!helper || helper->items().empty()) return;
    corner_ = new QWidget(bar_);
    corner_->setObjectName(QStringLiteral("helperMenu"));
    auto* layout = new QHBoxLayout(corner_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const std::shared_ptr<MVMenuItem>& item : helper->items()) {
        // Skipped separators take no place in helperButtons_, so a button's index there can be
        // lower than its item's position in the menu.
        if (item->isSeparator()) continue;
        auto* button = new QToolButton(corner_);
        button->setText(item->title());
        button->setToolTip(item->title());
        button->setIcon(item->image());
        button->setAutoRaise(true);
        button->setToolButtonStyle(item->image().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        button->setObjectName(item->accessibilityIdentifier());
        button->setAccessibleName(item->accessibilityIdentifier());
        // Only an item with a command can do anything.
        button->setEnabled(item->action() || std::dynamic_pointer_cast<MVSubmenuItem>(item));
        const std::weak_ptr<MVMenuItem> weak = item;
        connect(button, &QToolButton::clicked, this, [weak] {
            dismissPanel();
            if (const auto chosen = weak.lock()) chosen->execute();
        });
        layout->addWidget(button);
        helperButtons_.push_back(button);
    }
    bar_->setCornerWidget(corner_, Qt::TopRightCorner);
}

MVRootMenuBar::~MVRootMenuBar() {
    // The bar is the parent of these widgets and may have deleted some already, in which case the
    // QPointer is null. The helper buttons need no step of their own, as they are children of the
    // corner widget.
    for (const auto& [title, menu] : menus_) {
        if (menu) menu->deleteLater();
    }
    for (const QPointer<QAction>& command : commands_) {
        if (command) command->deleteLater();
    }
    if (corner_) corner_->deleteLater();
}

MVVerticalMenuViewController* MVRootMenuBar::menuForTitle(const QString& title) const {
    // With duplicate titles the first menu wins; a menu deleted meanwhile comes back as null.
    for (const auto& [shownTitle, menu] : menus_)
        if (shownTitle == title) return menu;
    return nullptr;
}
