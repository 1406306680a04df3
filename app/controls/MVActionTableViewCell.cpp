/*
 * Styles a titled row and, when it is selected, sends the configured action to its target; until
 * configureWithAction() is called there is no target and a selection does nothing.
 */
#include "app/controls/MVActionTableViewCell.h"

#include "app/controls/MVControlStyle.h"
#include "engine/properties/KivActionTarget.h"

#include <QLabel>

MVActionTableViewCell::MVActionTableViewCell(const QString& title, QWidget* parent) : MVTableViewCell(parent) {
    textLabel()->setText(title);
    textLabel()->setFont(MVControlStyle::semiboldFont(14));
    QPalette palette = textLabel()->palette();
    palette.setColor(QPalette::WindowText, MVControlStyle::white(1.0));
    textLabel()->setPalette(palette);
}

void MVActionTableViewCell::configureWithAction(const QString& action, const std::shared_ptr<KivActionTarget>& target) {
    action_ = action;
    target_ = target;
}

void MVActionTableViewCell::selectionAction(MVNavigationController*) {
    // The lock keeps the target alive for the length of the call.
    const auto target = target_.lock();
    if (target && !action_.isEmpty()) target->performAction(action_);
}
