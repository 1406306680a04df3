/*
 * Draws a two-letter button and manages the size panel it opens. The current size goes into the
 * panel as text when it is built; the chosen one comes back through the delegate call, is stored
 * under the bound property's key, and then the panel is dismissed. The panel belongs to the app's
 * view, so the button holds only a guarded pointer to it. With no property bound the panel still
 * opens, but a choice is not stored.
 */
#include "app/panels/text/MVFontSizePopUpButton.h"

#include "app/controls/MVControlStyle.h"
#include "app/panels/text/MVFontSizeListTableViewController.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <QFontMetricsF>
#include <QPainter>

MVFontSizePopUpButton::MVFontSizePopUpButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("fontSizePopUpButton"));
    resize(sizeHint());
    // Reacts to the press rather than the completed click, so the panel opens as the mouse button
    // goes down.
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { buttonPressed(); });
}

MVFontSizePopUpButton::~MVFontSizePopUpButton() {
    // The view, not this button, is the list's parent, so the list has to be released here.
    if (popoverController_) popoverController_->deleteLater();
}

void MVFontSizePopUpButton::paintEvent(QPaintEvent*) {
    // A small and a large letter.
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(MVControlStyle::white(isEnabled() ? 0.9 : 0.4));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(16);
    QFont large = small;
    large.setPointSizeF(22);
    const QFontMetricsF smallMetrics(small);
    const QFontMetricsF largeMetrics(large);
    const QString rest = QStringLiteral(" A");
    // The gap between the letters is the space in the second string, measured at the large size
    // because it is drawn with it.
    const qreal width = smallMetrics.horizontalAdvance(QStringLiteral("A")) + largeMetrics.horizontalAdvance(rest);
    const qreal x = (this->width() - width) / 2;
    // Centres the large letter's line box, and both letters share its baseline. With height 44,
    // ascent 20 and descent 6 the baseline is (44 + 20 - 6) / 2 = 29, so the box runs from 9 to
    // 35.
    const qreal baseline = (height() + largeMetrics.ascent() - largeMetrics.descent()) / 2;
    painter.setFont(small);
    painter.drawText(QPointF(x, baseline), QStringLiteral("A"));
    painter.setFont(large);
    painter.drawText(QPointF(x + smallMetrics.horizontalAdvance(QStringLiteral("A")), baseline), rest);
}

void MVFontSizePopUpButton::buttonPressed() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // A second press closes the list.
    if (popoverController_ && app->dismissControllerIfVisible(popoverController_)) return;
    // The button may be destroyed before the callback runs; the guarded pointer is then null and
    // nothing is presented.
    const QPointer<MVFontSizePopUpButton> self = this;
    app->dismissPopoverIfNecessary(false, [self](bool) {
        if (self) self->presentList();
    });
}

void MVFontSizePopUpButton::closeList() {
    if (MVAppController* app = MVAppController::sharedInstance(); app && popoverController_)
        (void)app->dismissControllerIfVisible(popoverController_);
}

void MVFontSizePopUpButton::presentList() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || !app->view()) return;
    // A list from an earlier opening is replaced, not reused, so the new one starts from the
    // property's present value.
    if (popoverController_) popoverController_->deleteLater();
    // Without a property the list gets null properties and the size "0", which matches no row.
    auto* list = new MVFontSizeListTableViewController(property_ ? property_->properties() : nullptr, app->view());
    // 24 reads "24", 12.5 "12.5".
    list->setSelectedSize(QString::number(property_ ? property_->value() : 0.0f));
    list->setDelegate(this);
    popoverController_ = list;
    app->presentPanel(list, this);
}

// The rows hold whole numbers, so toInt succeeds for each of them; text such as "12.5" would give
// 0. The write is skipped when the property or its properties are missing, but the list is
// dismissed either way.
void MVFontSizePopUpButton::didSelectSize(const QString& size) {
    if (property_)
        if (const std::shared_ptr<KivProperties> properties = property_->properties())
            properties->setInteger(size.toInt(), property_->propertiesKey());
    if (MVAppController* app = MVAppController::sharedInstance(); app && popoverController_)
        app->dismissPopover(popoverController_, {});
}
