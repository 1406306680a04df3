/*
 * Turns a stored colour into a dictionary of its components, together with the colour space number
 * that tells how to read them.
 */
#include "formats/adobe/OVACOColorSwatch.h"

QVariantMap OVACOColorSwatch::coordinatesDictionary() const {
    switch (colorModel_) {
    case 0:
    case 1:
    case 7: return coordinates("wxy");
    case 2: return coordinates("wxyz");
    case 8: return coordinates("z");
    default: return {};
    }
}

QVariantMap OVACOColorSwatch::toDictionary() const {
    QVariantMap dictionary = coordinatesDictionary();
    dictionary.insert(QStringLiteral("colorModel"), colorModel_);
    dictionary.insert(QStringLiteral("valueType"), QStringLiteral("Int16"));
    // A null name is left out, while an empty one that is not null is kept.
    if (!name.isNull()) dictionary.insert(QStringLiteral("name"), name);
    return dictionary;
}
