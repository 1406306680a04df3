#pragma once

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/properties/KivObjectAccessors.h"

#include <array>
#include <memory>

class KivCurveMultiPresetItem;
class KivObserver;
class Notification;

// Curves: five tone curves (master, red, green, blue, alpha) held as one curve
// set ("curveMulti", stored under "curves"); each colour channel goes through
// its curve and then through the master curve, alpha through its own in the
// quick form only. "channel" (1 master … 4 blue, 5 alpha in the quick form)
// only chooses the curve the panel edits. A stored set is always read as five
// curves of ordered points. Its layer type is "curves".
class KivCurvesAdjustment : public KivAdjustment2 {
public:
    using CurveSetPtr = std::shared_ptr<KivCurveMultiPresetItem>;

    ~KivCurvesAdjustment() override;

    QString adjustmentName() const override { return QStringLiteral("Curves"); }
    QString controllerName() const override { return QStringLiteral("MVCurvesAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    // A copy of the default set and channel 1, each announced.
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

    const CurveSetPtr& curveMulti() const { return curveMulti_; }
    // Replaces the edited set (announcing it and refreshing); the same set again does nothing.
    void setCurveMulti(CurveSetPtr set);
    const CurveSetPtr& defaultCurveMulti() const { return defaultCurveMulti_; }
    // The drawing colours of the five curves, and the master curve made the edited one.
    static void customizeCurveMulti(KivCurveMultiPresetItem& set);
    // Entries of the stored set that could not be read as they stood.
    int readLossCount() const { return readLossCount_; }

    // Posted (sender: the adjustment) when its curve set is replaced.
    static const QString ObjectDidChangeNotification;  // "KivAdjustmentObjectDidChangeNotification"

    // --- Merger
    void commonInit() override;
    void initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) override;
    QVariantMap dictionaryValue() override;
    MergerPtr copyWithImage(const std::shared_ptr<KivMergerImage>& image) const override;
    void cleanup() override;
    const KivObjectAccessors* objectAccessors() const override { return &accessors_; }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivCurvesAdjustment>(); }
    void buildProperties() override;

private:
    void presetItemChanged(const Notification& notification);

    CurveSetPtr curveMulti_;
    CurveSetPtr defaultCurveMulti_;
    KivObjectAccessors accessors_;
    std::shared_ptr<KivObserver> presetItemObserver_;
    // The table's bytes as last handed to the operation, for the CPU bake.
    std::array<std::array<uint8_t, 256>, 5> table_{};
    int readLossCount_ = 0;
};
