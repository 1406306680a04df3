#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class MVMenuItem;
class MVRootMenu;
class MVVerticalMenuViewController;
class QAction;
class QMenuBar;
class QToolButton;
class QWidget;

// Shows a root menu in a window's menu bar: each submenu item of the main
// menu becomes one of the bar's menus, a plain main-menu item a command of
// the bar itself, and the helper menu's items tool buttons at the bar's right
// corner. While one of the bar's menus is open the main view controller is
// told that a menu is presented; opening a menu, or choosing a command, first
// closes the panel shown over the canvas.
class MVRootMenuBar : public QObject {
public:
    MVRootMenuBar(std::shared_ptr<MVRootMenu> model, QMenuBar* bar);
    ~MVRootMenuBar() override;

    const std::shared_ptr<MVRootMenu>& model() const { return model_; }
    // Told, before its rows are refreshed, that the menu of this bar item opens.
    void setMenuWillShowHandler(std::function<void(const MVMenuItem& barItem)> handler) {
        menuWillShowHandler_ = std::move(handler);
    }
    // The bar's menu of the main-menu item so titled, or null.
    MVVerticalMenuViewController* menuForTitle(const QString& title) const;
    const std::vector<QToolButton*>& helperButtons() const { return helperButtons_; }

private:
    QPointer<QMenuBar> bar_;
    std::shared_ptr<MVRootMenu> model_;
    std::vector<std::pair<QString, QPointer<MVVerticalMenuViewController>>> menus_;
    std::vector<QPointer<QAction>> commands_;
    std::vector<QToolButton*> helperButtons_;
    QPointer<QWidget> corner_;
    std::function<void(const MVMenuItem&)> menuWillShowHandler_;
};
