#pragma once

#include "engine/adjustments/KivReliefFilter.h"

// "Emboss...": the layer replaced by a grey relief about mid grey (with
// `color`, a relief of each colour channel), its alpha kept.
class KivEmbossFilter : public KivReliefFilter {
public:
    KivEmbossFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Emboss..."); }
    QString controllerName() const override { return QStringLiteral("MVEmbossFilterController"); }
    void updateOperationsParameters() override;

    bool color() const;
    void setColor(bool color);

protected:
    void addSwitches() override;
};
