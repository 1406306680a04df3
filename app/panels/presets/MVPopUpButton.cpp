/*
 * Draws an option's title with an arrow beside it and runs the picker that changes the option. The
 * binding supplies the title, the list and the write, and its change handler refreshes the title.
 * A press closes a visible picker; otherwise it dismisses the open popover and builds a new picker
 * in the completion callback. The picker reports back through didSelectItem, which writes the
 * number or, failing that, puts the item in the bound slot.
 */
#include "app/panels/presets/MVPopUpButton.h"

#include "app/controls/MVControlStyle.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperty.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int ArrowWidth = 12;
constexpr int ArrowHeight = 8;

}  // namespace

// The handler calls the virtual updateTitle(), so a subclass's version runs when the bound value
// changes.
MVPopUpButton::MVPopUpButton(QWidget* parent)
    : QAbstractButton(parent), binding_([this] { updateTitle(); }) {
    setFont(MVControlStyle::semiboldFont(14));
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { buttonPressed(); });
}

MVPopUpButton::~MVPopUpButton() {
    // The picker is a child of the application's view, not of this button, so it would outlive the
    // button and keep it as its delegate.
    if (popoverController_) popoverController_->deleteLater();
}

void MVPopUpButton::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    binding_.bind(property);
    updateTitle();
}

void MVPopUpButton::configureFromProperty(const KivObjectBinding& binding) {
    binding_.bind(binding);
    updateTitle();
}

void MVPopUpButton::setOnlyBlack(bool onlyBlack) {
    onlyBlack_ = onlyBlack;
    update();
}

void MVPopUpButton::updateTitle() {
    // A property without an option list keeps the title it has.
    if (const auto title = binding_.title()) updateTitleWithString(*title);
}

void MVPopUpButton::updateTitleWithString(const QString& text, const QFont* font) {
    // The font is set on each call, so a title given without one returns to the default face even
    // after a custom font.
    setFont(font ? *font : MVControlStyle::semiboldFont(14));
    setText(text);
    update();
}

QString MVPopUpButton::displayedTitle() const {
    // The clamp keeps the width from going negative when the button is narrower than the arrow.
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, std::max(0, width() - ArrowWidth));
}

QRect MVPopUpButton::arrowRect() const {
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(displayedTitle());
    // In a button 100 wide, a title 60 wide puts the arrow at min(65, 88) = 65, and one filling
    // its 88 puts it at min(93, 88) = 88, flush with the right edge.
    const int x = std::min(titleWidth + 5, width() - ArrowWidth);
    return {x, (height() - ArrowHeight) / 2, ArrowWidth, ArrowHeight};
}

QSize MVPopUpButton::sizeHint() const {
    // Measures the full text, not the shortened one, so a button that is cutting its title still
    // asks for the room to show it all. A title 60 wide gives 77 by 30.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 5 + ArrowWidth, 30};
}

void MVPopUpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the black variant dims when disabled.
    const QColor colour = onlyBlack_ ? QColor(0, 0, 0, isEnabled() ? 255 : 128) : MVControlStyle::white(0.9);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRect(0, 0, std::max(0, width() - ArrowWidth), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     displayedTitle());
    const QRectF arrow = arrowRect();
    QPainterPath path;
    // With y growing downwards this is an open caret pointing up: an arrow rectangle at (65, 11)
    // gives the points (67, 18), (71, 12) and (75, 18).
    path.moveTo(arrow.left() + 2, arrow.bottom() - 1);
    path.lineTo(arrow.center().x(), arrow.top() + 1);
    path.lineTo(arrow.right() - 2, arrow.bottom() - 1);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void MVPopUpButton::buttonPressed() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // A second press closes the picker.
    if (popoverController_ && app->dismissControllerIfVisible(popoverController_)) return;
    // The callback may run after the button is gone, so it holds a guarded pointer instead of
    // this.
    const QPointer<MVPopUpButton> self = this;
    app->dismissPopoverIfNecessary(false, [self](bool) {
        if (self) self->presentPicker();
    });
}

void MVPopUpButton::presentPicker() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || !app->view()) return;
    // Each opening builds a fresh picker, so the list and the selection come from the binding as
    // it stands now.
    if (popoverController_) popoverController_->deleteLater();
    const KivProperty* property = binding_.property().get();
    auto* picker = new MVBasicPresetController(app->view());
    // The object form has no property, so its maximum is 0.
    picker->setMaximumValue(property ? static_cast<int>(property->maximumValue()) : 0);
    picker->setPresetContainer(binding_.container());
    picker->setSelectedPresetItem(MVBasicPresetController::optionForValue(property));
    picker->setDelegate(this);
    // Kept so that a later press or a choice can find the picker to close it.
    popoverController_ = picker;
    app->presentPanel(picker, this);
}

void MVPopUpButton::didSelectItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!item) return;
    // A false result means that no property took the number, and the item then goes to the object
    // form below.
    if (binding_.writeOption(*item)) {
        if (MVAppController* app = MVAppController::sharedInstance(); app && popoverController_)
            app->dismissPopover(popoverController_, {});
        return;
    }
    // The object form's subclasses close the picker themselves.
    updateObject(item, std::nullopt);
}

std::shared_ptr<Copying> MVPopUpButton::selectedObjectNamed(const std::optional<QString>& objectName) const {
    return binding_.selectedObjectNamed(objectName);
}

void MVPopUpButton::updateObject(const std::shared_ptr<Copying>& object, const std::optional<QString>& objectName) {
    binding_.updateObject(object, objectName);
}
