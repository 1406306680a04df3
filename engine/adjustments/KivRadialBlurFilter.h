#pragma once

#include "engine/adjustments/KivCenteredBlurFilter.h"

class KivRadialBlurOperation;

// "Radial Blur": a spin through the angle (1° up to the limit below, 5° by
// default, in radians) around the centre, which stays on the document; the
// edge mode as for the other blurs. The angle's limit keeps the area a tile
// reads within one texture: with T the largest texture side and M the
// document's longer side, asin((T − 512) / 2M), never above 45°.
class KivRadialBlurFilter : public KivCenteredBlurFilter {
public:
    static constexpr double kMinAngle = 0.0174533;
    static constexpr double kDefaultAngle = 0.0872665;
    static constexpr double kQuarterTurn = 0.7853981852531433;

    // maxTextureSize 0: the GPU's.
    KivRadialBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                        int maxTextureSize = 0);

    static double angleLimit(CGSize documentSize, int maxTextureSize);

    QString name() const override { return QStringLiteral("Radial Blur"); }
    QString controllerName() const override { return QStringLiteral("MVRadialBlurFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double angle() const;
    double maxAngle() const { return maxAngle_; }
    void setAngle(double angle);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivRadialBlurOperation> operation_;
    double maxAngle_ = kQuarterTurn;
};
