#pragma once

#include "engine/brush/KivGradientItem.h"
#include "engine/document/KivGradientPresetItemInterface.h"
#include "engine/properties/KivPresetItem.h"

#include "platform/Color.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivColorPresetItem;
class KivGradientColorStop;
class KivGradientOpacityStop;
class KivGradientStop;
class KivObserver;
class Notification;

// A gradient: a ramp over positions 0 to 1 described by two independent lists
// of stops, colour stops (each holding a colour) and opacity stops, each
// interpolated on its own and combined only when the ramp is evaluated. A list
// is kept in ascending position with equal positions in their relative order
// (two stops at one place make a hard edge); the initialisers take the lists as
// given, and moving or adding a stop and saving sort them.
//
// The ramp is evaluated once per change into a lookup table of 2048 entries of
// four 16-bit channels (straight RGBA; entry i stands for position i / 2047),
// linearly or, with "smooth" on, along monotone splines through the stops; both
// honour the midpoints. Everything that shows or paints the gradient reads the
// table: the gradient operation through the 2048 × 2 strip of `storage` (row 0
// the high, row 1 the low byte of every channel), thumbnails and the editor's
// images through `imageWithSize`. Every stop edit, every change of the
// gradient's properties and every change of a colour one of its stops holds
// makes the table stale.
class KivGradientPresetItem : public KivPresetItem, public KivGradientItem, public KivGradientPresetItemInterface {
public:
    static constexpr int kLutCount = 2048;
    using Entry = std::array<quint16, 4>;
    using ColorStops = std::vector<std::shared_ptr<KivGradientColorStop>>;
    using OpacityStops = std::vector<std::shared_ptr<KivGradientOpacityStop>>;

    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    // Registers the class (tools then keep real gradients) and installs the
    // default gradient of the gradient fill.
    static void registerClass();
    ~KivGradientPresetItem() override;

    // Making ----------------------------------------------------------------------------------
    // Black to white, opaque.
    static std::shared_ptr<KivGradientPresetItem> defaultGradient();
    // Opaque, the first colour at 0 and the second at 1.
    static std::shared_ptr<KivGradientPresetItem> initWithColor1(std::shared_ptr<KivColorPresetItem> color1,
                                                                 std::shared_ptr<KivColorPresetItem> color2);
    // The stops in the order given (not sorted).
    static std::shared_ptr<KivGradientPresetItem> initWithOpacityStops(const OpacityStops& opacityStops,
                                                                       const ColorStops& colorStops);
    static std::shared_ptr<KivGradientPresetItem> initWithDictionary(const QVariantMap& dictionary);
    // One gradient of a GRD file as its reader gives it; none for a version
    // other than 3 or 5, missing stop lists (noise gradients) or a colour stop
    // without "w". Positions, midpoints and opacities beyond their ranges are
    // brought to the nearest end (0 or 1).
    static std::shared_ptr<KivGradientPresetItem> initWithDictGRD(const QVariantMap& gradient);

    // Stored form: the item's plus "opacityStops" and "colorStops" (both lists
    // sorted first); a missing list reads as empty.
    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;
    // A deep copy with sorted lists.
    std::shared_ptr<Copying> copy() const override;
    std::shared_ptr<KivGradientPresetItem> copyGradient() const;
    qint64 type() const override { return 1; }
    QString description() const override;

    // Stops -----------------------------------------------------------------------------------
    const ColorStops& colorStops() const { return colorStops_; }
    const OpacityStops& opacityStops() const { return opacityStops_; }
    // Each edit below makes the table stale and reports "colorStops" or
    // "opacityStops"; a stop of the other kind changes nothing.
    // Nothing when unchanged; the stop's list is sorted again.
    void setPosition(float position, KivGradientStop& stop);
    // Nothing when unchanged; no sort.
    void setMidPoint(float midPoint, KivGradientStop& stop);
    // Reported even when unchanged.
    void setOpacity(float opacity, KivGradientStop& stop);
    void setColorItem(std::shared_ptr<KivColorPresetItem> colorItem, KivGradientStop& stop);
    void deleteOpacityStop(const KivGradientStop& stop);
    void deleteColorStop(const KivGradientStop& stop);
    std::shared_ptr<KivGradientOpacityStop> addOpacityStopAtPosition(float position, float opacity);
    // The stop holds this very colour, not a copy.
    std::shared_ptr<KivGradientColorStop> addColorStopAtPosition(float position,
                                                                 std::shared_ptr<KivColorPresetItem> colorItem);
    // The neighbours in the stop's own list; none at the ends or for a stop not in it.
    std::shared_ptr<KivGradientStop> nextStopAfterStop(const KivGradientStop& stop) const;
    std::shared_ptr<KivGradientStop> previousStopBeforeStop(const KivGradientStop& stop) const;
    // Whether a colour stop holds this very colour.
    bool hasColorStopForColorItem(const KivPresetItem& colorItem) const override;
    // Ascending position, equal positions in their previous order.
    template <class Stop>
    static std::vector<std::shared_ptr<Stop>> sortedGradientStops(const std::vector<std::shared_ptr<Stop>>& stops);
    void sortStops();

    // The colour the editor shows for its selected colour stop; black by default.
    const std::shared_ptr<KivColorPresetItem>& activeHandleColorItem() const { return activeHandleColorItem_; }
    void setActiveHandleColorItem(std::shared_ptr<KivColorPresetItem> colorItem);
    const std::shared_ptr<KivColorPresetItem>& defaultActiveHandleColorItem() const { return defaultActiveHandleColorItem_; }

    // Evaluation ------------------------------------------------------------------------------
    // Builds the table when it does not exist.
    void updateLut();
    void invalidate();
    bool hasLut() const { return !lut_.empty(); }
    const std::vector<Entry>& lut() const { return lut_; }
    // The midpoint mapping of a segment fraction: `midPoint` goes to 0.5,
    // linear on either side.
    static double divider(double fraction, double midPoint);
    // The table read at a position, interpolated between entries; positions
    // outside 0 to 1 read the nearer end.
    Entry pixelShortAtPosition(double position);
    std::array<quint8, 4> pixelByteAtPosition(double position);
    // The 2048 × 2 strip, rewritten in place when stale; the item owns it.
    std::shared_ptr<KivStorage2> storage() override;
    bool invalidateTexture() const { return invalidateTexture_; }
    // The ramp in columns (size in points, at the screen scale); opaque sets
    // alpha 255 and a colour replaces red, green and blue.
    QImage imageWithSize(CGSize size, bool opaque, const std::optional<Color>& color);
    QImage thumbnailWithSize(CGSize size) override;

    // KivGradientItem.
    bool isEqualToGradientItem(const KivGradientItem& other) const override { return this == &other; }
    std::shared_ptr<KivGradientItem> copyGradientItem() const override { return copyGradient(); }
    std::shared_ptr<KivGradientPresetItemInterface> copyItem() const override { return copyGradient(); }

    void propertyChanged(const std::optional<QString>& key) override;
    void cleanup() override;

protected:
    friend class KivPresetItem;
    KivGradientPresetItem() = default;
    void commonInit() override;
    void buildProperties() override;

private:
    void presetItemChanged(const Notification& notification);
    void reportStopChange(const KivGradientStop& stop);
    void updateLutLinear();
    void updateLutSmooth();
    void resetCache();
    KivGradientOpacityStop* leftOpacityStopForPosition(double t);
    KivGradientOpacityStop* rightOpacityStopForPosition(double t);
    KivGradientColorStop* leftColorStopForPosition(double t);
    KivGradientColorStop* rightColorStopForPosition(double t);
    // Both enclosing stops of each list and the midpoint-mapped fractions.
    struct Segment;
    Segment segmentAt(double t);
    // A channel of the stop's colour as read at the start of the build; 0 without a stop or a colour.
    double colourChannel(const KivGradientColorStop* stop, int component) const;

    ColorStops colorStops_;
    OpacityStops opacityStops_;
    std::shared_ptr<KivColorPresetItem> activeHandleColorItem_;
    std::shared_ptr<KivColorPresetItem> defaultActiveHandleColorItem_;
    std::shared_ptr<KivObserver> presetItemDidChangeObserver_;
    std::vector<Entry> lut_;
    std::vector<std::pair<const KivGradientColorStop*, std::array<double, 3>>> stopColours_;
    std::shared_ptr<KivStorage2> storage_;
    bool invalidateTexture_ = true;
    KivGradientOpacityStop* cachedLeftOpacityStop_ = nullptr;
    KivGradientOpacityStop* cachedRightOpacityStop_ = nullptr;
    KivGradientColorStop* cachedLeftColorStop_ = nullptr;
    KivGradientColorStop* cachedRightColorStop_ = nullptr;
};

template <class Stop>
std::vector<std::shared_ptr<Stop>> KivGradientPresetItem::sortedGradientStops(
    const std::vector<std::shared_ptr<Stop>>& stops) {
    std::vector<std::shared_ptr<Stop>> sorted = stops;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->position() < b->position(); });
    return sorted;
}
