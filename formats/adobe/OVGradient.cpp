/*
 * Builds the common dictionary, taking the version from the derived class through a virtual call.
 */
#include "formats/adobe/OVGradient.h"

QVariantMap OVGradient::toDictionary() const {
    return {{QStringLiteral("name"), name}, {QStringLiteral("version"), version()}};
}
