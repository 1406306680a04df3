/*
 * Exports one opacity stop as a dictionary, its numbers passed on unconverted.
 */
#include "formats/adobe/OVTransparencyStop.h"

QVariantMap OVTransparencyStop::toDictionary() const {
    return {{QStringLiteral("offset"), offset},
            {QStringLiteral("midPoint"), midPoint},
            {QStringLiteral("opacity"), opacity}};
}
