#include "engine/adjustments/KivFilterValues.h"

#include "engine/graph/KivOperation2.h"

#include <algorithm>
#include <cmath>

namespace KivFilterValues {

double clamped(double value, double minimum, double maximum, double fallback, int decimals) {
    if (!std::isfinite(value)) return fallback;
    double kept = std::clamp(value, minimum, maximum);
    if (decimals >= 0) {
        const double scale = std::pow(10.0, decimals);
        kept = std::clamp(std::round(kept * scale) / scale, minimum, maximum);
    }
    return kept;
}

int edgeMode(int mode) { return std::clamp(mode, 1, 4); }

void restore(const QVariantMap& settings, const QString& key, const std::function<void(double)>& set) {
    if (settings.contains(key)) set(settings.value(key).toDouble());
}

void setDocumentSize(KivOperation2& operation, CGSize size) {
    operation.setParameter(static_cast<int>(size.width), QStringLiteral("imageWidth"));
    operation.setParameter(static_cast<int>(size.height), QStringLiteral("imageHeight"));
}

}  // namespace KivFilterValues
