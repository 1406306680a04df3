#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivSharpenOperation;

// "Sharpen": the sharpen at strength 50 with edges clamped, applied at once
// without a panel.
class KivSharpenSimpleFilter : public KivFilterable {
public:
    KivSharpenSimpleFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Sharpen"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

private:
    std::shared_ptr<KivSharpenOperation> operation_;
};
