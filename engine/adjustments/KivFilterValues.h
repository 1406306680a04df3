#pragma once

#include "platform/CGSize.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class KivOperation2;

// How the filters keep their values: within their ranges, to the decimals
// their panels show, and back from remembered settings.
namespace KivFilterValues {

// The value within [minimum, maximum] rounded to the decimals (none: as it
// is); the fallback for a value that is no number.
double clamped(double value, double minimum, double maximum, double fallback, int decimals = -1);
// An edge mode within 1 (transparent) … 4 (black).
int edgeMode(int mode);
// Calls set with the remembered value of the key, when there is one.
void restore(const QVariantMap& settings, const QString& key, const std::function<void(double)>& set);

// The document's size as the operation's "imageWidth" and "imageHeight".
void setDocumentSize(KivOperation2& operation, CGSize size);

}  // namespace KivFilterValues
