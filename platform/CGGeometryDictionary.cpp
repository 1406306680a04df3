/*
 * Converts rectangles to and from a map of four numbers.
 */
#include "platform/CGGeometryDictionary.h"

#include <array>
#include <cmath>

QVariantMap CGRectCreateDictionaryRepresentation(CGRect rect) {
    return {{QStringLiteral("X"), rect.origin.x},
            {QStringLiteral("Y"), rect.origin.y},
            {QStringLiteral("Width"), rect.size.width},
            {QStringLiteral("Height"), rect.size.height}};
}

bool CGRectMakeWithDictionaryRepresentation(const QVariantMap& dictionary, CGRect* rect) {
    // The order must match CGRectMake's arguments, since values are passed on by index.
    static const std::array<QString, 4> keys = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Width"),
                                                QStringLiteral("Height")};
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const QVariant value = dictionary.value(keys[i]);
        bool ok = false;
        values[i] = value.toDouble(&ok);
        // This also rejects the null rectangle's infinite origin, so that one does not survive a
        // round trip.
        if (!ok || !std::isfinite(values[i])) return false;
    }
    // Written only after all four values pass; a null pointer just validates the dictionary.
    if (rect) *rect = CGRectMake(values[0], values[1], values[2], values[3]);
    return true;
}
