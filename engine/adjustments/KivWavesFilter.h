#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivWavesOperation;

// "Waves...": a length (10 to 1000 pixels) and an edge mode that reach an
// operation which reads neither, so the layer passes through unchanged.
// Nothing in the program creates it: it is not in the filter catalogue.
class KivWavesFilter : public KivFilterable {
public:
    static constexpr double kMinLength = 10;
    static constexpr double kMaxLength = 1000;
    static constexpr double kDefaultLength = 100;

    KivWavesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Waves..."); }
    QString controllerName() const override { return QStringLiteral("MVWavesFilterController"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double length() const;
    void setLength(double length);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivWavesOperation> operation_;
};
