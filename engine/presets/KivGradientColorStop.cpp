/*
 * Builds, prints and tears down a stop that shares its colour item. The destructor names this
 * class's own cleanup, since a virtual call there would not reach a derived override; cleanup
 * resets the pointer, so repeating it does nothing.
 */
#include "engine/presets/KivGradientColorStop.h"

#include "engine/properties/KivColorPresetItem.h"

KivGradientColorStop::KivGradientColorStop(double position, std::shared_ptr<KivColorPresetItem> colorItem)
    : KivGradientStop(float(position), 0.5f), colorItem_(std::move(colorItem)) {}

KivGradientColorStop::~KivGradientColorStop() { KivGradientColorStop::cleanup(); }

QString KivGradientColorStop::description() const {
    const Color c = colorItem_ ? colorItem_->color() : Color();
    return QString::asprintf("KivGradientStop pos: %f mid: %f col: %f,%f,%f", double(position()), double(midPoint()),
                             c.red(), c.green(), c.blue());
}

void KivGradientColorStop::cleanup() {
    if (colorItem_) colorItem_->cleanup();
    colorItem_.reset();
}
