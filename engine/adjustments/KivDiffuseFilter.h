#pragma once

#include "engine/adjustments/KivSeededFilter.h"

class KivDiffuseOperation;

// "Diffuse...": each pixel taken from a random place nearby, "Amount" 0 to
// 500 whole pixels away at most (10 by default); the edge mode (Clamp by
// default) fills beyond the layer; one scattering per opening.
class KivDiffuseFilter : public KivSeededFilter {
public:
    static constexpr double kMaxAmount = 500;
    static constexpr double kDefaultAmount = 10;

    KivDiffuseFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Diffuse..."); }
    QString controllerName() const override { return QStringLiteral("MVDiffuseFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double amount() const;
    void setAmount(double amount);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivDiffuseOperation> operation_;
};
