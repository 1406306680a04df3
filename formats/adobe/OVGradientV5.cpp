/*
 * Adds form and smoothness to the common dictionary, as the base for solid and noise gradients.
 */
#include "formats/adobe/OVGradientV5.h"

QVariantMap OVGradientV5::toDictionary() const {
    QVariantMap dictionary = OVGradient::toDictionary();
    dictionary.insert(QStringLiteral("type"), qulonglong(type));
    dictionary.insert(QStringLiteral("smoothness"), qulonglong(smoothness));
    return dictionary;
}
