/*
 * Shows the name of the property's current unit and lets the user pick another from a list pushed
 * on the caller's navigation stack. configureFromProperty only keeps the property, so
 * resetDetailLabel or updateDetailLabel has to follow before the name appears. selectionAction
 * pushes the list with this row as its delegate; it then hears of a choice through didSelectItem
 * and of the list's going through controllerDidDisappear. navController_ links the two: while it
 * is set, a list is open and nothing has been chosen.
 */
#include "app/panels/presets/MVUnitsPresetView.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "app/panels/presets/MVUnitsPresetViewDelegate.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <QLabel>
#include <QMouseEvent>

MVUnitsPresetView::MVUnitsPresetView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MVControlStyle::white(0.35));
    palette.setColor(QPalette::WindowText, MVControlStyle::white(0.7));
    setPalette(palette);
    title_ = new QLabel(QStringLiteral("Units"), this);
    detailButton_ = new QLabel(this);
    detailButton_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {title_, detailButton_}) {
        label->setFont(MVControlStyle::lightFont(14));
        label->setPalette(palette);
    }
}

void MVUnitsPresetView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both labels get half the row less a 16-point margin: at a width of 300 the title spans 16 to
    // 150 and the unit name 150 to 284.
    title_->setGeometry(16, 0, width() / 2 - 16, height());
    detailButton_->setGeometry(width() / 2, 0, width() / 2 - 16, height());
}

void MVUnitsPresetView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MVUnitsPresetView::updateDetailLabel() {
    // A property without an option container has no names to show, so the label keeps its text.
    if (!MVBasicPresetController::optionContainer(property_.get())) return;
    const auto item = MVBasicPresetController::optionForValue(property_.get());
    detailButton_->setText(item ? item->name() : QString());
}

void MVUnitsPresetView::resetDetailLabel(int unit, bool keepCurrent) {
    if (!MVBasicPresetController::optionContainer(property_.get())) return;
    // With keepCurrent the argument is ignored: resetDetailLabel(3, true) on a property of value 1
    // stores 1 again.
    if (keepCurrent) unit = static_cast<int>(property_->value());
    if (const auto properties = property_->properties()) properties->setInteger(unit, property_->propertiesKey());
    updateDetailLabel();
}

void MVUnitsPresetView::selectionAction(MVNavigationController* navigationController) {
    const auto container = MVBasicPresetController::optionContainer(property_.get());
    if (!navigationController || !container) return;
    // Marks the list as open without a choice, and is where didSelectItem finds the stack to pop.
    navController_ = navigationController;
    auto* picker = new MVBasicPresetController;
    picker->setRowHeight(PickerRowHeight);
    picker->setPresetContainer(container);
    picker->setSelectedPresetItem(MVBasicPresetController::optionForValue(property_.get()));
    navigationController->pushViewController(picker, true);
    picker->setDelegate(this);
}

void MVUnitsPresetView::didSelectItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!item || !property_) return;
    if (const auto properties = property_->properties())
        properties->setInteger(item->uniqId(), property_->propertiesKey());
    unit_ = item->uniqId();
    updateDetailLabel();
    // Released first: the list tells this row that it went as it is popped.
    if (const QPointer<MVNavigationController> navigation = std::exchange(navController_, nullptr))
        navigation->popViewControllerAnimated(true);
}

void MVUnitsPresetView::controllerDidDisappear(MVBasicPresetController*) {
    // A null pointer means that didSelectItem has already taken it, so the list went because of a
    // choice and the delegate is not told.
    if (!navController_) return;
    navController_ = nullptr;
    if (auto* told = dynamic_cast<MVUnitsPresetViewDelegate*>(delegate_.data())) told->viewDidDisappear();
}
