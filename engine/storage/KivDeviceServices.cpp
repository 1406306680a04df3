/*
 * Keeps the installed device answers in a function-local static and falls back to a default object
 * while it is null.
 */
#include "engine/storage/KivDeviceServices.h"

namespace {
std::shared_ptr<const KivDeviceServices>& installed() {
    static std::shared_ptr<const KivDeviceServices> services;
    return services;
}
}  // namespace

// The reference does not keep an installed object alive across a later setShared().
const KivDeviceServices& KivDeviceServices::shared() {
    static const KivDeviceServices defaults;
    const auto& services = installed();
    return services ? *services : defaults;
}

void KivDeviceServices::setShared(std::shared_ptr<const KivDeviceServices> services) {
    installed() = std::move(services);
}
