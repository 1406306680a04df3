#pragma once

#include "engine/presets/KivCurvePresetItem.h"

#include <memory>
#include <vector>

class KivStorage2;

// A set of tone curves (for the curves adjustment five: master, red, green,
// blue, alpha) with the index of the one being edited, and their lookup
// table: 256 bytes a curve, one row each, in one-component 8-bit pixels, kept
// until a curve or point of the set changes. Main thread only.
class KivCurveMultiPresetItem : public KivPresetItem {
public:
    using CurvePtr = std::shared_ptr<KivCurvePresetItem>;

    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    ~KivCurveMultiPresetItem() override;

    // Five default curves.
    static std::shared_ptr<KivCurveMultiPresetItem> defaultCurveMRGBA();
    // Holds those curve objects, in order.
    static std::shared_ptr<KivCurveMultiPresetItem> initWithCurvesArray(std::vector<CurvePtr> curves);
    static std::shared_ptr<KivCurveMultiPresetItem> initWithDictionary(const QVariantMap& dictionary);

    QVariantMap dictionaryValue() override;
    // Reads "curves" in order; entries that are not curves count as read losses.
    void readDictionary(const QVariantMap& dictionary) override;
    std::shared_ptr<Copying> copy() const override;

    const std::vector<CurvePtr>& curves() const { return curves_; }
    int activeCurveIndex() const { return activeCurveIndex_; }
    void setActiveCurveIndex(int index) { activeCurveIndex_ = index; }
    // The edited curve; null when the index lies outside the curves.
    CurvePtr activeCurve() const;
    std::vector<CurvePtr> inactiveCurves() const;
    bool containsCurve(const KivCurvePresetItem& curve) const;
    bool containsCurvePoint(const KivCurvePointPresetItem& point) const;

    // The lookup table (256 × number of curves, format 1, named "Curve"), built when stale.
    std::shared_ptr<KivStorage2> storage();
    void invalidate();

    qint64 type() const override { return 1; }
    QString description() const override;
    void cleanup() override;
    void propertyChanged(const std::optional<QString>& key) override;

protected:
    friend class KivPresetItem;
    KivCurveMultiPresetItem() = default;
    void commonInit() override;

private:
    void presetItemChanged(const Notification& notification);

    std::vector<CurvePtr> curves_;
    int activeCurveIndex_ = 0;
    std::shared_ptr<KivStorage2> storage_;
    std::shared_ptr<KivObserver> presetItemDidChangeObserver_;
};
