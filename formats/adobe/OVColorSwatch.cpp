/*
 * Selects component values by letter, for derived swatches to build their dictionaries from.
 */
#include "formats/adobe/OVColorSwatch.h"

#include <cstring>

QVariantMap OVColorSwatch::coordinates(const char* keys) const {
    if (std::strcmp(keys, "z") == 0) return {{QStringLiteral("z"), wCoordinate}};
    const QVariant* values[4] = {&wCoordinate, &xCoordinate, &yCoordinate, &zCoordinate};
    QVariantMap dictionary;
    // The letter's distance from 'w' is the index: 'y' gives 2.
    for (const char* k = keys; *k; ++k) dictionary.insert(QString(QLatin1Char(*k)), *values[*k == 'z' ? 3 : *k - 'w']);
    return dictionary;
}
