#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivEdgeDetectOperation;

// "Edge Detect": dark edges on white with no blur, at 100 % and no threshold,
// edges clamped, applied at once without a panel.
class KivEdgeDetectSimpleFilter : public KivFilterable {
public:
    KivEdgeDetectSimpleFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Edge Detect"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

private:
    std::shared_ptr<KivEdgeDetectOperation> operation_;
};
