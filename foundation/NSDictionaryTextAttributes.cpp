/*
 * Merges attributes by key; a nested map is replaced whole, not merged.
 */
#include "foundation/NSDictionaryTextAttributes.h"

QVariantMap replaceTextAttributeValuesFrom(const QVariantMap& attributes, const QVariantMap& replacements) {
    QVariantMap merged = attributes;
    merged.insert(replacements);
    return merged;
}
