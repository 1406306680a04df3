#pragma once

#include <QVariantMap>

// A copy of `attributes` with every entry of `replacements` added, the values of
// `replacements` winning.
QVariantMap replaceTextAttributeValuesFrom(const QVariantMap& attributes, const QVariantMap& replacements);
