/*
 * Adds the noise parameters to the version 5 dictionary without working out any colours. The
 * minimum and maximum lists go in unchanged, and their keys are present even when the lists are
 * empty.
 */
#include "formats/adobe/OVGradientV5Noise.h"

QVariantMap OVGradientV5Noise::toDictionary() const {
    QVariantMap dictionary = OVGradientV5::toDictionary();
    dictionary.insert(QStringLiteral("shouldAddTransparency"), shouldAddTransparency);
    dictionary.insert(QStringLiteral("isVectorColor"), isVectorColor);
    dictionary.insert(QStringLiteral("randomSeed"), qulonglong(randomSeed));
    dictionary.insert(QStringLiteral("minimumValues"), minimumValues);
    dictionary.insert(QStringLiteral("maximumValues"), maximumValues);
    dictionary.insert(QStringLiteral("colorModel"), colorModel);
    return dictionary;
}
