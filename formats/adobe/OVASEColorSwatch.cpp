/*
 * Turns a colour into a dictionary whose components depend on its model, with its type and any
 * names added.
 */
#include "formats/adobe/OVASEColorSwatch.h"

QVariantMap OVASEColorSwatch::coordinatesDictionary() const {
    if (colorModel_ == QLatin1String("CMYK")) return coordinates("wxyz");
    // The trailing space belongs to the four-character model; "RGB" without it would match nothing
    // and give no components.
    if (colorModel_ == QLatin1String("RGB ")) return coordinates("wxy");
    if (colorModel_ == QLatin1String("Gray")) return coordinates("z");
    return {};
}

QVariantMap OVASEColorSwatch::toDictionary() const {
    QVariantMap dictionary = coordinatesDictionary();
    dictionary.insert(QStringLiteral("colorModel"), colorModel_);
    dictionary.insert(QStringLiteral("valueType"), QStringLiteral("Float32"));
    dictionary.insert(QStringLiteral("colorType"), colorType);
    if (!name.isNull()) dictionary.insert(QStringLiteral("name"), name);
    if (!groupName.isNull()) dictionary.insert(QStringLiteral("groupName"), groupName);
    return dictionary;
}
