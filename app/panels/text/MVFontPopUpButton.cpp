/*
 * Joins a titled button to a font list shown in the main view's panel. A press dismisses whatever
 * panel is up and, from that call's callback, presents a newly built navigation stack whose root
 * list the font list handler fills. The button is that list's delegate, so choices and deletions
 * arrive here and go on to the handler. The font manager's change notices take the same way,
 * refilling the list and its bar title.
 */
#include "app/panels/text/MVFontPopUpButton.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/shell/MVAppController.h"
#include "engine/text/KivFontManager.h"
#include "platform/NotificationCenter.h"

MVFontPopUpButton::MVFontPopUpButton(QWidget* parent)
    : MVPopUpButton(parent),
      fontList_(this) {
    setObjectName(QStringLiteral("fontPopUpButton"));
    NotificationCenter::defaultCenter()->addObserver(this, KivFontManager::FontListDidChangeNotification, nullptr,
                                                     [this](const Notification&) { fontListChanged(); });
}

MVFontPopUpButton::~MVFontPopUpButton() {
    // The observer's lambda holds a plain pointer to this button, so a notice posted after
    // destruction would reach freed memory without this removal.
    NotificationCenter::defaultCenter()->removeObserver(this);
    // The stack is a child of the app's view and would otherwise outlive the button. If the view
    // has already destroyed it, the QPointer is null.
    if (popoverNavController_) popoverNavController_->deleteLater();
}

void MVFontPopUpButton::updateTitle() {
    // The face lives in this local optional, so the pointer passed below is good only during the
    // call. It is null when no family is bound.
    const auto [text, font] = fontList_.currentChoice(bigFontSize_ ? 16 : 14);
    updateTitleWithString(text, font ? &*font : nullptr);
}

void MVFontPopUpButton::updateNavigationBarTitle() { fontList_.updateNavigationBarTitle(popoverNavController_); }

void MVFontPopUpButton::buttonPressed() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // A second press closes the list.
    if (popoverNavController_ && app->dismissControllerIfVisible(popoverNavController_)) return;
    const QPointer<MVFontPopUpButton> self = this;
    // The callback may run after the button is gone, hence the QPointer instead of a captured
    // this.
    app->dismissPopoverIfNecessary(false, [self](bool) {
        if (self) self->presentList();
    });
}

void MVFontPopUpButton::presentList() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || !app->view()) return;
    // Every opening builds a new stack, so the previous one must be released before its pointer is
    // overwritten, or it would stay behind as a child of the view.
    if (popoverNavController_) popoverNavController_->deleteLater();
    auto* navigation = new MVArrayNavController(app->view());
    popoverNavController_ = navigation;
    MVArrayTableController* list = navigation->rootChooser();
    if (keyboardAccessory_) {
        list->setPopoverSize(QSizeF(320, 400));
    } else {
        list->setPopoverSize(QSizeF(320, 600));
        list->setUpdatePreferredContentSize(true);
    }
    // This height repeats the list's popover height, 400 in the keyboard's bar and 600 elsewhere,
    // so the two have to be changed together.
    navigation->setFixedSize(320, keyboardAccessory_ ? 400 : 600);
    list->setDelegate(this);
    fontList_.configureList(list);
    app->presentPanel(navigation, this);
}

void MVFontPopUpButton::didSelectItem(const QVariantMap& item, const QVariantList& parentItems) {
    fontList_.didSelectItem(item, parentItems);
}

void MVFontPopUpButton::didRequestDeleteItemId(const QString& uniqId) {
    // The token expires with the button. A deletion that finishes later finds it gone and leaves
    // this untouched.
    const std::weak_ptr<int> alive = alive_;
    fontList_.didRequestDeleteItemId(uniqId, [this, alive] {
        if (!alive.lock()) return;
        updateTitle();
        updateNavigationBarTitle();
    });
}

void MVFontPopUpButton::fontListChanged() {
    fontList_.reloadList();
    updateNavigationBarTitle();
}
