#include "engine/adjustments/KivEmbossFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivEmbossOperation.h"

KivEmbossFilter::KivEmbossFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivReliefFilter(std::move(image), std::move(layer), KivEmbossOperation::createOperation()) {}

void KivEmbossFilter::setColor(bool color) {
    color_ = color;
    refresh();
}

void KivEmbossFilter::updateOperationsParameters() {
    KivReliefFilter::updateOperationsParameters();
    if (const auto operation = filterOperation()) operation->setParameter(color_, QStringLiteral("color"));
}

QVariantMap KivEmbossFilter::settings() const {
    QVariantMap all = KivReliefFilter::settings();
    all.insert(QStringLiteral("color"), color_);
    return all;
}

void KivEmbossFilter::restoreSettings(const QVariantMap& settings) {
    KivReliefFilter::restoreSettings(settings);
    KivFilterValues::restore(settings, QStringLiteral("color"), [this](double v) { setColor(v != 0); });
}
