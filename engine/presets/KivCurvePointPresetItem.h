#pragma once

#include "engine/properties/KivPresetItem.h"

#include "platform/CGPoint.h"

// One control point of a tone curve: "x" (input) and "y" (output), each kept in
// 0–1 on whole steps of 1/255. Named "p". Points at the same coordinates are
// equal (isEqual); a curve's positions use the objects themselves.
class KivCurvePointPresetItem : public KivPresetItem {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static std::shared_ptr<KivCurvePointPresetItem> initWithPoint(CGPoint point);
    CGPoint cgPoint() const;

    qint64 type() const override { return 1; }
    bool isEqual(const KivPresetItem& other) const override;
    QString description() const override;

protected:
    friend class KivPresetItem;
    KivCurvePointPresetItem() = default;
    void buildProperties() override;
};
