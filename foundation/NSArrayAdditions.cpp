/*
 * Finds a string in a mixed list, checking the type first because toString would turn the number 5
 * into "5".
 */
#include "foundation/NSArrayAdditions.h"

bool containsString(const QVariantList& list, const QString& string) {
    for (const QVariant& element : list) {
        if (element.typeId() == QMetaType::QString && element.toString() == string) return true;
    }
    return false;
}
