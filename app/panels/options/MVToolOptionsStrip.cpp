/*
 * Fills one horizontal row, left to right in the order of the calls. The bound kinds share one
 * path: the title's label first, then the control, which gets the key both as its object name and
 * as its property name. The strip itself can be short-lived: the widgets and the layout belong to
 * the view and outlast it.
 */
#include "app/panels/options/MVToolOptionsStrip.h"

#include "app/panels/options/MVToolbarPresetButton.h"

#include "app/controls/MVActionAuxButton.h"
#include "app/controls/MVLabel.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSwitch.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "engine/properties/KivProperties.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

// The view must not have a layout yet, as Qt refuses a second one. A null view leaves `layout_`
// null.
MVToolOptionsStrip::MVToolOptionsStrip(QWidget* view) : view_(view) {
    if (!view) return;
    layout_ = new QHBoxLayout(view);
    layout_->setContentsMargins(8, 2, 8, 2);
    layout_->setSpacing(8);
}

void MVToolOptionsStrip::addTitle(const QString& title) {
    if (!layout_ || title.isEmpty()) return;
    auto* label = new MVLabel(view_);
    label->setText(title);
    layout_->addWidget(label);
}

// Both parts are appended to the row, so the title has to be added before the control. Without a
// layout the result is null, which the callers that set a width test for.
template <class C>
C* MVToolOptionsStrip::addBound(const QString& key, const QString& title) {
    if (!layout_) return nullptr;
    addTitle(title);
    auto* control = new C(view_);
    control->setObjectName(key);
    control->setPropertyName(key);
    layout_->addWidget(control);
    return control;
}

MVSegmentedControl* MVToolOptionsStrip::addSegments(const QString& key) {
    return addBound<MVSegmentedControl>(key, QString());
}

MVSwitch* MVToolOptionsStrip::addSwitch(const QString& key, const QString& title) {
    return addBound<MVSwitch>(key, title);
}

MVSlider* MVToolOptionsStrip::addSlider(const QString& key, const QString& title, int width) {
    auto* control = addBound<MVSlider>(key, title);
    if (control) control->setFixedWidth(width);
    return control;
}

MVNumericField* MVToolOptionsStrip::addNumber(const QString& key, const QString& title) {
    auto* control = addBound<MVNumericField>(key, title);
    if (control) control->setFixedWidth(90);
    return control;
}

// The title is the button's own text, so no label goes before it, and the key is set as an action
// name, not as a property name.
MVActionAuxButton* MVToolOptionsStrip::addAction(const QString& action, const QString& title) {
    if (!layout_) return nullptr;
    auto* button = new MVActionAuxButton(view_);
    button->setObjectName(action);
    button->setActionName(action);
    button->setText(title);
    layout_->addWidget(button);
    return button;
}

void MVToolOptionsStrip::addPresetButton(MVToolbarPresetButton* button, const QString& key) {
    button->setPropertyName(key);
    // Fixed before the binding shows an item, because a thumbnail is made at the button's current
    // size.
    button->setFixedSize(36, 36);
    layout_->addWidget(button);
}

QToolButton* MVToolOptionsStrip::addLibraryButton(const QString& key) {
    auto* button = new QToolButton(view_);
    // The key "brush" gives the name "brushLibraryButton".
    button->setObjectName(key + QStringLiteral("LibraryButton"));
    button->setText(QStringLiteral("Library"));
    button->setToolTip(QStringLiteral("Open the library"));
    // The key is copied into the handler and its container is looked up at each press.
    QObject::connect(button, &QToolButton::clicked, button, [button, key] {
        (void)MVGenericPresetStandaloneController::presentLibrary(KivProperties::presetContainerForObjectName(key), button,
                                                                  &MVGenericPresetStandaloneController::giveItemToActiveTool);
    });
    layout_->addWidget(button);
    return button;
}

void MVToolOptionsStrip::addStretch() {
    if (layout_) layout_->addStretch(1);
}
