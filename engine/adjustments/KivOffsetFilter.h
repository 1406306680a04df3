#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivOffsetOperation;

// "Offset...": shifts the layer by whole pixels, "Offset X" and "Offset Y",
// each at most the image's side and at most what one texture holds around a
// tile (the GPU's largest texture less 532 pixels). With the default edge
// mode, Repeat, what leaves one edge comes back at the other.
class KivOffsetFilter : public KivFilterable {
public:
    // maxTextureSize 0: the GPU's.
    KivOffsetFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                    int maxTextureSize = 0);

    // The largest shift a texture of the size allows.
    static int offsetLimit(int maxTextureSize);

    QString name() const override { return QStringLiteral("Offset..."); }
    QString controllerName() const override { return QStringLiteral("MVOffsetFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    int maxOffsetX() const { return maxOffsetX_; }
    int maxOffsetY() const { return maxOffsetY_; }
    double offsetX() const;
    void setOffsetX(double offset);
    double offsetY() const;
    void setOffsetY(double offset);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivOffsetOperation> operation_;
    int maxOffsetX_ = 0;
    int maxOffsetY_ = 0;
};
