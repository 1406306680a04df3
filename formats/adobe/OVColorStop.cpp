/*
 * Writes a stop's position, model and type under fixed keys, and its components under the letter
 * of their index.
 */
#include "formats/adobe/OVColorStop.h"

QVariantMap OVColorStop::toDictionary() const {
    QVariantMap dictionary{{QStringLiteral("offset"), offset},
                           {QStringLiteral("midPoint"), midPoint},
                           {QStringLiteral("colorModel"), colorModel},
                           {QStringLiteral("colorType"), qulonglong(type)}};
    static const char* const keys[4] = {"w", "x", "y", "z"};
    // Index 3 goes under "z"; a component of 0 is valid and is written.
    for (size_t i = 0; i < coordinates.size(); ++i)
        if (coordinates[i].isValid()) dictionary.insert(QLatin1String(keys[i]), coordinates[i]);
    return dictionary;
}
