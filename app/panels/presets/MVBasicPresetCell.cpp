/*
 * Connects a table row to an option list: the binding supplies the text of the current option, and
 * a click opens a picker with this row as its delegate. The choice comes back through
 * didSelectItem(), which writes it through the binding, refreshes the text and closes the picker
 * the way it was opened. The navigation controller remembered at the click decides between popping
 * and dismissing.
 */
#include "app/panels/presets/MVBasicPresetCell.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetItem.h"

#include <QLabel>

// The callback handed to the binding captures this row; the binding is a member and is destroyed
// with it.
MVBasicPresetCell::MVBasicPresetCell(const QString& title, QWidget* parent)
    : MVTableViewCell(parent), binding_([this] { updateDetailLabel(); }) {
    textLabel()->setText(title);
    detailTextLabel();
    setAccessoryType(Accessory::DisclosureIndicator);
}

MVBasicPresetCell::~MVBasicPresetCell() = default;

void MVBasicPresetCell::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    binding_.bind(property);
    updateDetailLabel();
}

void MVBasicPresetCell::configureFromProperty(const KivObjectBinding& binding) {
    binding_.bind(binding);
    updateDetailLabel();
}

void MVBasicPresetCell::unconfigure() { binding_.unbind(); }

void MVBasicPresetCell::updateDetailLabel() {
    // A property without an option list leaves the value as it is.
    if (const auto title = binding_.title()) updateDetailLabelWithString(*title);
}

// The font is set on each call, so a special font from an earlier call does not stick once a
// caller passes none.
void MVBasicPresetCell::updateDetailLabelWithString(const QString& text, const QFont* font) {
    detailLabel()->setFont(font ? *font : MVControlStyle::semiboldFont(14));
    detailLabel()->setText(text);
}

void MVBasicPresetCell::setEnabled(bool enabled) {
    MVTableViewCell::setEnabled(enabled);
    titleLabel()->setEnabled(enabled);
    detailLabel()->setEnabled(enabled);
    // A disabled row loses its chevron because selectionAction() then opens nothing.
    setAccessoryType(enabled ? Accessory::DisclosureIndicator : Accessory::None);
}

void MVBasicPresetCell::selectionAction(MVNavigationController* navigationController) {
    if (!enabled()) return;
    const auto container = binding_.container();
    if (!container) return;
    // Kept for didSelectItem(); null means that the picker is shown as a panel and has to be
    // dismissed instead of popped.
    navController_ = navigationController;
    auto* picker = new MVBasicPresetController;
    // The container goes in before the selected option, so that the reload and scroll started by
    // the selection find the right list.
    picker->setPresetContainer(container);
    picker->setSelectedPresetItem(MVBasicPresetController::optionForValue(binding_.property().get()));
    picker->setDelegate(this);
    if (navigationController) {
        navigationController->pushViewController(picker, true);
    } else if (MVAppController* app = MVAppController::sharedInstance()) {
        picker->setParent(app->view());
        // As a panel the picker is not on a navigation stack, so it is set to delete itself when
        // closed.
        picker->setAttribute(Qt::WA_DeleteOnClose);
        app->presentPanel(picker, detailLabel());
    } else {
        // With neither a stack nor an app controller nobody takes over the parentless picker, so
        // it is freed here.
        delete picker;
    }
}

// A failed write leaves both the text and the picker as they are, but the object slot is updated
// in either case. With popAfterSelect_ off the picker stays open and navController_ is kept for
// the next choice.
void MVBasicPresetCell::didSelectItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!item) return;
    if (binding_.writeOption(*item)) {
        updateDetailLabel();
        if (popAfterSelect_) {
            // Released first: the picker tells this row that it went as it is popped.
            if (const QPointer<MVNavigationController> navigation = std::exchange(navController_, nullptr))
                navigation->popViewControllerAnimated(true);
            else if (MVAppController* app = MVAppController::sharedInstance())
                app->dismissPopoverIfNecessary(false, {});
        }
    }
    updateObject(item, std::nullopt);
}

void MVBasicPresetCell::updateObject(const std::shared_ptr<Copying>& object, const std::optional<QString>& objectName) {
    binding_.updateObject(object, objectName);
}

std::shared_ptr<Copying> MVBasicPresetCell::selectedObjectNamed(const std::optional<QString>& objectName) const {
    return binding_.selectedObjectNamed(objectName);
}
