#pragma once

#include "engine/presets/KivCurvePointPresetItem.h"
#include "platform/Color.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class KivObserver;
class Notification;

// One tone curve: control points in ascending x, flattened into 256 samples
// (0–1) by a cubic per segment between neighbouring points, flat beyond the
// ends. The editor drags an "active" point; one dragged far out is "hidden"
// (left out of the samples) and deleted on release. The first and last points
// are never hidden or deleted. Samples are cached until a point changes.
// Main thread only.
class KivCurvePresetItem : public KivPresetItem {
public:
    using PointPtr = std::shared_ptr<KivCurvePointPresetItem>;
    using Samples = std::array<float, 256>;

    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    ~KivCurvePresetItem() override;

    // From (0, 0) to (1, 1).
    static std::shared_ptr<KivCurvePresetItem> defaultCurve();
    static std::shared_ptr<KivCurvePresetItem> test1Curve();
    static std::shared_ptr<KivCurvePresetItem> test2Curve();
    static std::shared_ptr<KivCurvePresetItem> initWithPoints(CGPoint first, CGPoint second);
    // Holds the given point objects in the given order.
    static std::shared_ptr<KivCurvePresetItem> initWithPointsArray(std::vector<PointPtr> points);
    static std::shared_ptr<KivCurvePresetItem> initWithDictionary(const QVariantMap& dictionary);

    // "points" in ascending x (sorted first).
    QVariantMap dictionaryValue() override;
    // Keeps the stored order; points that are not finite numbers are dropped and
    // coordinates outside 0–1 clamped, each counted as a read loss.
    void readDictionary(const QVariantMap& dictionary) override;
    // Copies of the points and colours; no active or hidden point.
    std::shared_ptr<Copying> copy() const override;

    const std::vector<PointPtr>& points() const { return points_; }
    const PointPtr& activePoint() const { return activePoint_; }
    // Stores it and announces "activePoint".
    void setActivePoint(PointPtr point);
    // Stores it without an announcement.
    void activatePoint(PointPtr point) { activePoint_ = std::move(point); }
    const PointPtr& hiddenPoint() const { return hiddenPoint_; }
    void setHiddenPoint(PointPtr point) { hiddenPoint_ = std::move(point); }
    const std::optional<Color>& activeColor() const { return activeColor_; }
    void setActiveColor(std::optional<Color> color) { activeColor_ = color; }
    const std::optional<Color>& inactiveColor() const { return inactiveColor_; }
    void setInactiveColor(std::optional<Color> color) { inactiveColor_ = color; }

    // --- Points (each change drops the samples and announces "points")
    PointPtr addPointAtLocation(CGPoint location);
    void setLocation(CGPoint location, const PointPtr& point);
    // Removes that point object (not others at the same place).
    void deletePoint(const PointPtr& point);
    void sortPoints();
    static std::vector<PointPtr> sortedPoints(std::vector<PointPtr> points);
    // Whether a point equal to it is held.
    bool containsCurvePoint(const KivCurvePointPresetItem& point) const;
    // The position of that very object, or −1.
    int indexOfPoint(const PointPtr& point) const;
    PointPtr pointNextToPoint(const PointPtr& point) const;
    PointPtr pointPrevToPoint(const PointPtr& point) const;
    // The nearest point (the later on equal distances), or null without points.
    PointPtr nearestPointWithLocation(CGPoint location) const;
    // The distance to the nearest line through two consecutive samples (6 without samples).
    float distanceFromLocation(CGPoint location);
    // Drags the active point: clamped to the square, kept 1/255 from its
    // neighbours, hidden when an inner point goes more than 0.5 outside.
    void moveActivePointToLocation(CGPoint location);
    bool canDeleteActivePoint() const;
    bool deleteActivePointIfPossible();
    bool deactivateActivePointIfPossible();
    // On release: deletes a hidden active point.
    void endMovingActivePoint();
    // Two points, (0, 0) then (1, 1).
    bool isIdentityCurve() const;

    // --- Samples
    const Samples& flatSamples();
    void invalidate() { samples_.reset(); }

    qint64 type() const override { return 1; }
    QString description() const override;
    void cleanup() override;
    void propertyChanged(const std::optional<QString>& key) override;

protected:
    friend class KivPresetItem;
    KivCurvePresetItem() = default;
    void commonInit() override;
    void buildProperties() override;

private:
    void presetItemChanged(const Notification& notification);
    // Writes the samples of the segment from p2 to p3 (p1 and p4 its outer
    // neighbours); the last index written, 0 when none.
    int plotSegment(CGPoint p1, CGPoint p2, CGPoint p3, CGPoint p4, Samples& samples) const;
    void pointsChanged();

    std::vector<PointPtr> points_;
    PointPtr activePoint_;
    PointPtr hiddenPoint_;
    std::optional<Color> activeColor_;
    std::optional<Color> inactiveColor_;
    std::optional<Samples> samples_;
    std::shared_ptr<KivObserver> presetItemDidChangeObserver_;
};
