#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivInpaintOperation;

// "Inpaint": fills the selected pixels of the layer from the unselected ones
// around them. No panel and no values of its own: applied the moment it
// starts, behind a "Processing..." alert, in one piece over the selection's
// bounds grown by their shorter side (within the layer), and never kept as
// the last filter. It refuses, leaving the layer as it was, when nothing is
// selected, when nothing visible and unselected lies around the selection, or
// when the working memory would exceed the storage manager's limits.
class KivInpaintFilter : public KivFilterable {
public:
    KivInpaintFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Inpaint"); }
    int applyPopup() const override { return 1; }
    bool useAsLastFilter() const override { return false; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    CGRect plainBufferRect() const override;
    void updateOperationsParameters() override;
    QString refusal() const override;

    const std::shared_ptr<KivInpaintOperation>& operation() const { return operation_; }

private:
    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivInpaintOperation> operation_;
};
