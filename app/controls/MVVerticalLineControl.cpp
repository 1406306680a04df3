/*
 * Draws a one-pixel striped marker whose horizontal place follows a bound property. Binding builds
 * the line; property callbacks and resizes only move it.
 */
#include "app/controls/MVVerticalLineControl.h"

#include "engine/properties/KivProperty.h"
#include "foundation/UIImageAdditions.h"
#include "platform/Color.h"

#include <QPalette>

#include <cmath>

MVVerticalLineControl::MVVerticalLineControl(QWidget* parent)
    : QWidget(parent), MVBoundControl([this] { updateLinePosition(); }) {}

void MVVerticalLineControl::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property) return;
    binding_.bind(property);
    // Binding again replaces the old line, so the control has one marker at most.
    delete lineView_;
    lineView_ = new QWidget(this);
    lineView_->setGeometry(0, 0, 1, height());
    lineView_->setAutoFillBackground(true);
    QPalette palette = lineView_->palette();
    palette.setBrush(QPalette::Window,
                     QBrush(imageWithStripeSize(2, Color::colorWithWhite(1.0, 1.0), Color::clearColor())));
    lineView_->setPalette(palette);
    // A child added to a parent that is already visible stays hidden until it is shown.
    lineView_->show();
    updateLinePosition();
}

void MVVerticalLineControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLinePosition();
}

void MVVerticalLineControl::updateLinePosition() {
    const auto property = binding_.property();
    if (!lineView_ || !property) return;
    const double maximum = property->maximumValue();
    // Width 101, value 25 and maximum 50 give x = 100 * 25 / 50 = 50.
    const double x = maximum > 0 ? (width() - 1) * property->value() / maximum : 0.0;
    lineView_->move(static_cast<int>(std::lround(x)), lineView_->y());
}
