/*
 * Extends the paint panel with a flow slider, a switch for the brush's autoload property and a
 * button for the load action. The switch is bound to the property in configure(), and the button's
 * enabled state is derived from the same property. That state is worked out again on configuring
 * and whenever a change notification names the autoload key.
 */
#include "app/panels/options/MVWetPaintToolController.h"

#include "app/controls/MVActionButton.h"
#include "app/controls/MVLabel.h"
#include "app/controls/MVSwitch.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivWetPaintTool.h"
#include "platform/NotificationCenter.h"

#include <QLayout>

namespace {

const QString AutoloadKey = QStringLiteral("paintAutoload");

}  // namespace

QWidget* MVWetPaintToolController::loadView() {
    QWidget* view = makeSizeBar();
    // The flow slider is registered in the base panel's opacity slot.
    setOpacitySlider(addNamedSlider(view, QStringLiteral("Flow"), QStringLiteral("flow")));
    auto* autoloadLabel = new MVLabel(view);
    autoloadLabel->setText(QStringLiteral("Autoload"));
    view->layout()->addWidget(autoloadLabel);
    paintAutoloadSwitch_ = new MVSwitch(view);
    paintAutoloadSwitch_->setObjectName(QStringLiteral("paintAutoloadSwitch"));
    view->layout()->addWidget(paintAutoloadSwitch_);
    loadPaintButton_ = new MVActionButton(view);
    loadPaintButton_->setObjectName(QStringLiteral("loadPaintButton"));
    loadPaintButton_->setText(QStringLiteral("Load"));
    loadPaintButton_->setActionName(KivWetPaintTool::LoadPaintAction);
    view->layout()->addWidget(loadPaintButton_);
    finishBar(view);
    return view;
}

void MVWetPaintToolController::configure() {
    MVPaintToolController::configure();
    const auto brush = brushProperties();
    const auto autoload = brush ? brush->propertyForKey(AutoloadKey) : nullptr;
    // A brush without the autoload property leaves the switch unbound and disabled.
    if (paintAutoloadSwitch_) {
        if (autoload) paintAutoloadSwitch_->configureFromProperty(autoload);
        paintAutoloadSwitch_->setEnabled(autoload != nullptr);
    }
    updateLoadButton();
}

void MVWetPaintToolController::updateLoadButton() {
    if (!loadPaintButton_) return;
    const auto brush = brushProperties();
    // The button is disabled without a brush or while autoload is true. A brush that lacks the key
    // leaves it enabled, and the value is read only after the key is found.
    loadPaintButton_->setEnabled(brush && !(brush->hasPropertyForKey(AutoloadKey) && brush->boolForKey(AutoloadKey)));
}

void MVWetPaintToolController::presetItemChanged(const Notification& notification) {
    MVPaintToolController::presetItemChanged(notification);
    // A notification without a "key" entry yields an empty string here and so changes nothing.
    if (notification.object().toMap().value(QStringLiteral("key")).toString() == AutoloadKey) updateLoadButton();
}
