/*
 * Shows a property as an on/off switch and writes the user's clicks back to it. Binding and later
 * property changes set the checked state without writing. A click goes through valueChanged(),
 * which writes first and then triggers the canvas redraw and the notification, in that order. The
 * canvas updater is one function shared by all switches.
 */
#include "app/controls/MVSwitch.h"

#include "app/controls/MVControlStyle.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorUIKit.h"
#include "platform/NotificationCenter.h"

#include <QPainter>

const QString MVSwitch::DidChangeNotification = QStringLiteral("MVSwitchDidChange");

namespace {

// A function-local static is built on first use, so the updater can be installed before any switch
// exists.
std::function<void()>& canvasContentUpdater() {
    static std::function<void()> updater;
    return updater;
}

}  // namespace

MVSwitch::MVSwitch(QWidget* parent)
    : QAbstractButton(parent), MVBoundControl([this] {
          if (const auto property = binding_.property()) setChecked(property->value() != 0);
      }) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only the user's turns write; setting the state from the property does not.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { valueChanged(); });
}

void MVSwitch::setCanvasContentUpdater(std::function<void()> updater) { canvasContentUpdater() = std::move(updater); }

void MVSwitch::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property) return;
    binding_.bind(property);
    const auto properties = binding_.container();
    // The container's own boolean reading is preferred; without a container the property's number
    // decides, with nonzero meaning on.
    setChecked(properties ? properties->boolForKey(property->propertiesKey()) : property->value() != 0);
}

void MVSwitch::valueChanged() {
    const bool on = isChecked();
    // If the write reports false, the canvas is not redrawn and observers hear nothing.
    if (!binding_.write([on](KivProperties& properties, const QString& key) { properties.setBool(on, key); }))
        return;
    if (const auto& update = canvasContentUpdater()) update();
    NotificationCenter::defaultCenter()->postNotificationName(DidChangeNotification, this);
}

void MVSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    painter.setPen(QPen(MVControlStyle::white(0.5), 1));
    painter.setBrush(isChecked() ? qColorFromColor(iOSGreen()) : MVControlStyle::white(0.25));
    painter.drawRoundedRect(track, radius, radius);
    // At the hinted size of 51 by 31 the track is 49 by 29 and the knob 27 wide; its left edge
    // moves from 2 when off to 50 - 1 - 27 = 22 when on.
    const double knob = track.height() - 2;
    const double x = isChecked() ? track.right() - 1 - knob : track.left() + 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? MVControlStyle::white(1.0) : MVControlStyle::white(0.6));
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}
