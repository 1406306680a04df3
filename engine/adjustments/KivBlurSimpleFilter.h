#pragma once

#include "engine/adjustments/KivFilterable.h"

class Kiv1pxBlurOperation;

// "Blur": the fixed 3 × 3 blur, applied at once without a panel, edges clamped.
class KivBlurSimpleFilter : public KivFilterable {
public:
    KivBlurSimpleFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Blur"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

private:
    std::shared_ptr<Kiv1pxBlurOperation> operation_;
};
