/*
 * Builds the tool column, a scrolling list of tool buttons over a fixed favourites button, and
 * turns their clicks into a tool change or a panel. Buttons report through the delegate interface;
 * a plain press goes to the presets container as the active tool, while sub-tools and favourites
 * go to the app controller's single panel slot and are then moved beside their button. The two
 * panels are made at first use and refilled before each showing.
 */
#include "app/panels/tools/MVToolsIpadController.h"

#include "app/panels/tools/MVFavToolsIpadTableViewController.h"
#include "app/panels/tools/MVSubtoolsIpadTableViewController.h"
#include "app/panels/tools/MVToolIpadButton.h"
#include "app/panels/tools/MVToolsCollectionController.h"
#include "app/panels/tools/MVToolsIpadView.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVAppearance.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

#include <QIcon>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

std::shared_ptr<MVToolsIpadController> MVToolsIpadController::init(MVAppController* app) {
    // The constructor is private, so the shared pointer takes a plain new. The delegate is a weak
    // pointer made from that shared pointer, so it can be set only now and must precede the reload
    // that makes the buttons.
    std::shared_ptr<MVToolsIpadController> controller(new MVToolsIpadController(app));
    controller->collection_->setCollectionDelegate(controller);
    controller->collection_->reloadData();
    // Settings registered after the column was made show at its first showing.
    const std::weak_ptr<MVToolsIpadController> weak = controller;
    // The view may outlive the controller, so the handler holds it weakly and does nothing once it
    // is gone.
    controller->view_->setFirstShowHandler([weak] {
        if (const auto self = weak.lock()) self->collection_->reloadData();
    });
    return controller;
}

MVToolsIpadController::MVToolsIpadController(MVAppController* app)
    : app_(app), view_(new MVToolsIpadView), collection_(std::make_unique<MVToolsCollectionController>()) {
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A column taller than the window scrolls rather than stretching the window.
    auto* scroller = new QScrollArea(view_);
    scroller->setObjectName(QStringLiteral("toolsScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    // The strip's grey behind the buttons, whatever the window's style says.
    scroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                           "{ background: %1; border: none; }")
                                .arg(MVAppearance::darkGrayColor().name()));
    // The scroll area takes the collection's view as its child, after which the collection's
    // destructor leaves that view alone.
    scroller->setWidget(collection_->view());
    layout->addWidget(scroller, 1);
    favButton_ = new QToolButton(view_);
    favButton_->setObjectName(QStringLiteral("favButton"));
    favButton_->setToolTip(QStringLiteral("Favourite Tools"));
    favButton_->setFixedSize(MVToolIpadButton::ButtonWidth, MVToolIpadButton::ButtonHeight);
    favButton_->setAutoRaise(true);
    layout->addWidget(favButton_);
    updateFavButtonImage();
    QObject::connect(favButton_, &QToolButton::clicked, favButton_, [this] { showFavouriteTools(); });
}

MVToolsIpadController::~MVToolsIpadController() {
    // Presenting a panel moves it under the app's view, so deleting the column would not take it
    // along. A panel already destroyed reads as null, which delete ignores.
    delete subtools_;
    delete favTools_;
    if (view_ && !view_->parent()) delete view_;
}

void MVToolsIpadController::updateFavButtonImage() {
    const QImage star = MVToolIpadButton::resourceImage(QStringLiteral("ToolFav"));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(MVToolIpadButton::tinted(star, MVAppearance::lightGrayColor())), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(MVToolIpadButton::tinted(star, MVAppearance::darkGrayColor())), QIcon::Selected);
    favButton_->setIcon(icon);
    favButton_->setIconSize(QSize(30, 30));
}

void MVToolsIpadController::groupingSettingDidChange() { collection_->reloadData(); }

void MVToolsIpadController::toolButtonPressed(MVToolIpadButton* button) {
    // An open panel closes even when the pressed button is already the selected one.
    if (app_) app_->dismissPopoverIfNecessary(false, nullptr);
    if (!button || button->isSelected()) return;
    if (const auto container = KivPresetManager::sharedInstance()->toolsContainer())
        container->setActiveTool(button->tool());
}

void MVToolsIpadController::toolButtonLongPressed(MVToolIpadButton* button) {
    if (!button || !button->tool() || !app_) return;
    const auto container = KivPresetManager::sharedInstance()->toolsContainer();
    if (!container) return;
    // Asking again while the pack's list is shown closes it.
    if (button->tool() == container->activeTool() && subtools_ && app_->dismissControllerIfVisible(subtools_)) return;
    app_->dismissPopoverIfNecessary(false, nullptr);
    if (!subtools_) subtools_ = new MVSubtoolsIpadTableViewController(view_);
    // The list is filled before the panel is presented, because presenting sizes the panel.
    subtools_->setToolsArray(container->toolsInPack(button->tool()->toolpack()));
    presentBeside(subtools_, button);
}

void MVToolsIpadController::showFavouriteTools() {
    if (!app_) return;
    // A visible favourites panel is closed and nothing more is done, which makes the button a
    // toggle.
    if (favTools_ && app_->dismissControllerIfVisible(favTools_)) return;
    app_->dismissPopoverIfNecessary(false, nullptr);
    if (!favTools_) favTools_ = new MVFavToolsIpadTableViewController(view_);
    favTools_->setEditing(false);
    favTools_->reloadData();
    presentBeside(favTools_, favButton_);
}

void MVToolsIpadController::presentBeside(QWidget* panel, QWidget* source) {
    if (!app_ || !panel || !source) return;
    // Presenting comes first: it gives the panel its parent and size, which the limits below use,
    // and a place under the button that the final move replaces.
    app_->presentPanel(panel, source);
    QWidget* host = app_->view();
    if (!host) return;
    // Right of the column, its top level with the button's middle less half a row.
    QPoint at = source->mapTo(host->window(), QPoint(source->width() - 5, source->height() / 2));
    // For a button of 50 by 47 the point is (45, 23), taken through the shared window into the
    // host's coordinates.
    at = host->mapFrom(host->window(), at);
    at.ry() -= MVSubtoolsIpadTableViewController::RowHeight / 2;
    // The inner max keeps the upper limit from falling below 0, which std::clamp requires; a panel
    // larger than the host starts at 0.
    at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - panel->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, host->height() - panel->height())));
    panel->move(at);
}
