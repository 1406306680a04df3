/*
 * Turns two separate lists of stops, one for colour and one for opacity, into a table of 16-bit
 * RGBA entries and serves pixels, a texture and thumbnails from it. Edits and dictionary reads
 * drop the table through invalidate, and the next evaluation rebuilds it in updateLut, straight or
 * by splines depending on "smooth". The stop searches count on both lists ascending by position,
 * so adding or moving a stop sorts its list before the change is announced. While the table is
 * built, raw pointers to the current pair of stops are kept between entries; they hold for that
 * build alone.
 */
#include "engine/presets/KivGradientPresetItem.h"

#include "engine/brush/KivMonotoneSpline.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivWriter.h"
#include "foundation/KivObserver.h"
#include "platform/MainScreen.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kSmooth = QStringLiteral("smooth");
const QString kOpacityStops = QStringLiteral("opacityStops");
const QString kColorStops = QStringLiteral("colorStops");
const QString kActiveHandleColorItem = QStringLiteral("activeHandleColorItem");
const QString kDefaultActiveHandleColorItem = QStringLiteral("defaultActiveHandleColorItem");
const QString kPosition = QStringLiteral("position");
const QString kMidpoint = QStringLiteral("midpoint");
const QString kOpacity = QStringLiteral("opacity");
const QString kColor = QStringLiteral("color");

// Stretches both axes of the splines: a stop at 0.5 with value 0.25 becomes the point (2048,
// 1024). Whoever reads a spline must multiply x by this and divide the result by it.
constexpr double kSplineScale = 4096;

// The range is fixed at 0 to 1 for each property made here; a percent property differs by its
// conversion factor and unit, not by its stored range.
std::shared_ptr<KivProperty> makeProperty(const QString& title, float defaultValue, float factor, float step,
                                          KivUnit unit, bool saved) {
    auto p = KivProperty::property();
    p->setTitle(title);
    p->setMinimumValue(0);
    p->setMaximumValue(1);
    p->setDefaultValue(defaultValue);
    p->setConversionFactor(factor);
    p->setIncrementStep(step);
    p->setDisplayUnit(unit);
    p->setSave(saved);
    return p;
}

// A value of 0 to 1 as a 16-bit channel, halves away from zero.
quint16 channel(double value) { return quint16(std::clamp(std::lround(value * 65535.0), 0L, 65535L)); }

// A GRD number read as an integer: fractions are cut off, and what is not a
// finite number reads as 0.
double grdInteger(const QVariant& value) {
    const double whole = std::trunc(value.toDouble());
    // Tested after the cut, because trunc hands NaN and infinities through unchanged.
    return std::isfinite(whole) ? whole : 0.0;
}

// A GRD position, midpoint or opacity out of `whole` (4096 or 100) as a
// fraction, kept within 0 … 1 whatever the file holds.
double grdFraction(const QVariant& value, double whole) { return std::clamp(grdInteger(value) / whole, 0.0, 1.0); }

// The searches give null when the list is empty, so a gradient without opacity stops counts as
// transparent here.
double opacityOf(const KivGradientOpacityStop* stop) { return stop ? stop->opacity() : 0; }

// How far t lies from left (0) to right (1): with stops at 0.25 and 0.75, t = 0.5 gives 0.5. A
// missing stop or two stops at one position give 0, which also avoids dividing by zero.
double fraction(double t, const KivGradientStop* left, const KivGradientStop* right) {
    if (!left || !right || left->position() == right->position()) return 0;
    return (t - double(left->position())) / (double(right->position()) - double(left->position()));
}

// Needs the list in ascending order. Searching from the back picks the later of two stops at one
// position: with stops at 0, 0.5, 0.5 and 1, t = 0.5 finds the third. At t = 0 the front stop wins
// even if others share its place, and a t before the first stop also gets the front one.
template <class Stop>
Stop* leftStopForPosition(double t, const std::vector<std::shared_ptr<Stop>>& stops) {
    if (stops.empty()) return nullptr;
    if (t == 0) return stops.front().get();
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        if (double((*it)->position()) <= t) return it->get();
    return stops.front().get();
}

// Mirror of the left search: the first stop at or after t, the back one at t = 1 or past the end.
// Beyond either end of the list both searches agree on one stop, so fraction gives 0 and the end
// value runs on flat.
template <class Stop>
Stop* rightStopForPosition(double t, const std::vector<std::shared_ptr<Stop>>& stops) {
    if (stops.empty()) return nullptr;
    if (t == 1) return stops.back().get();
    for (const auto& stop : stops)
        if (double(stop->position()) >= t) return stop.get();
    return stops.back().get();
}

// The cached stop of one side while t stays between the cached pair, else the search's.
template <class Stop>
Stop* cachedLookup(double t, Stop*& own, Stop* left, Stop* right, Stop* (*search)(double, const std::vector<std::shared_ptr<Stop>>&),
                   const std::vector<std::shared_ptr<Stop>>& stops) {
    // Both bounds are inclusive, so a t exactly on the right stop keeps the pair found earlier.
    // The test reads positions through the cached pointers, which must therefore still belong to
    // living stops.
    if (own && left && right && double(left->position()) <= t && t <= double(right->position())) return own;
    own = search(t, stops);
    return own;
}

// Feeds the stops to a spline as scaled points, leaving out one of two stops that share an end of
// the range. Pairs at one position further inside are both added.
template <class Stop>
void addSplinePoints(const std::vector<std::shared_ptr<Stop>>& stops, KivMonotoneSpline& spline,
                     const std::function<double(const Stop&)>& value) {
    const std::size_t n = stops.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Stop& stop = *stops[i];
        // Of two stops at 0 the second is the one kept. The n != 1 test comes first so that
        // stops[1] exists when it is read.
        if (i == 0 && n != 1 && stops[0]->position() == 0 && stops[1]->position() == 0) continue;
        // Of two stops at 1 the earlier is kept. The check for points already added makes sure
        // that the spline does not end up empty by this skip.
        if (i == n - 1 && i > 0 && stops[i - 1]->position() == stop.position() && !spline.points().empty() &&
            stop.position() == 1)
            continue;
        spline.addPoint(CGPointMake(kSplineScale * double(stop.position()), kSplineScale * value(stop)));
    }
}

// Where a spline is read for t: inside the segment the midpoint moves the abscissa.
double splineAbscissa(double t, const KivGradientStop* left, const KivGradientStop* right, double mapped) {
    // Without a pair, or with t outside it, t is used as it is. Otherwise, for stops at 0 and 1
    // with the midpoint at 0.25, t = 0.25 has mapped 0.5 and the spline is read at 0.5.
    if (!left || !right || t > double(right->position()) || t < double(left->position())) return t;
    return double(left->position()) + mapped * (double(right->position()) - double(left->position()));
}

// Compares addresses, not values, so two stops with the same position and content stay distinct.
// Gives end() for a stop that the list does not hold.
template <class Stop>
typename std::vector<std::shared_ptr<Stop>>::const_iterator findStop(const std::vector<std::shared_ptr<Stop>>& stops,
                                                                     const KivGradientStop& stop) {
    return std::find_if(stops.begin(), stops.end(), [&stop](const auto& s) { return s.get() == &stop; });
}

template <class Stop>
std::shared_ptr<KivGradientStop> neighbour(const std::vector<std::shared_ptr<Stop>>& stops, const KivGradientStop& stop,
                                           int step) {
    const auto it = findStop(stops, stop);
    if (it == stops.end()) return nullptr;
    // The index is signed, so stepping back from the first stop gives −1 and is caught by the
    // range test below.
    const auto index = std::distance(stops.begin(), it) + step;
    if (index < 0 || index >= std::ptrdiff_t(stops.size())) return nullptr;
    return stops[std::size_t(index)];
}

}  // namespace

// What surrounds one position t: the stops on both sides in each list, and how far to blend from
// left to right after the midpoint is applied. The pointers are borrowed from the lists and are
// null when a list is empty.
struct KivGradientPresetItem::Segment {
    KivGradientOpacityStop* leftOpacity;
    KivGradientOpacityStop* rightOpacity;
    KivGradientColorStop* leftColor;
    KivGradientColorStop* rightColor;
    double mappedColor;
    double mappedOpacity;
};

// A function-local static is built on the first call, so it does not depend on the order in which
// other statics are initialised.
const KivPresetItemClass& KivGradientPresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivGradientPresetItem"),
                                      [] { return make<KivGradientPresetItem>(); }, &KivPresetItem::itemClass());
    return c;
}

// Besides registering the class, hands defaultGradient to two of its base types as their maker;
// each lambda converts the result to the type that maker must return.
void KivGradientPresetItem::registerClass() {
    KivClassRegistry::shared().registerClass(itemClass());
    KivGradientItem::setDefaultGradientMaker([]() -> std::shared_ptr<KivGradientItem> { return defaultGradient(); });
    KivGradientPresetItemInterface::setDefaultGradientMaker(
        []() -> std::shared_ptr<KivGradientPresetItemInterface> { return defaultGradient(); });
}

// Qualified, since virtual dispatch in a destructor stops at this class anyway.
KivGradientPresetItem::~KivGradientPresetItem() { KivGradientPresetItem::cleanup(); }

void KivGradientPresetItem::commonInit() {
    KivPresetItem::commonInit();
    // No particular sender is named here, so presetItemChanged has to pick out the colours this
    // gradient uses. The observer is bound to this object and is let go in cleanup.
    presetItemDidChangeObserver_ = KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this,
                                                                    &KivGradientPresetItem::presetItemChanged);
}

// Smooth is on by default and is made with saving on. The opacity and position of the active
// handle are made with saving off, as they describe what is being edited rather than the gradient.
void KivGradientPresetItem::buildProperties() {
    KivPresetItem::buildProperties();
    defaultActiveHandleColorItem_ = KivColorPresetItem::blackColor();
    KivProperties& set = *properties();
    set.addProperty(makeProperty(QStringLiteral("Smooth"), 1, 1, 0.01f, KivUnitNone, true), kSmooth);
    set.addProperty(makeProperty(QStringLiteral("Opacity"), 1, 100, 0.05f, KivUnitPercent, false),
                    QStringLiteral("activeHandleOpacity"));
    set.addProperty(makeProperty(QStringLiteral("Position"), 1, 100, 0.01f, KivUnitPercent, false),
                    QStringLiteral("activeHandlePosition"));
    set.addObjectNamed(kActiveHandleColorItem, kDefaultActiveHandleColorItem, true);
    // Writing goes through setActiveHandleColorItem, so a change made by key is announced as well.
    // An object that is not a colour item becomes null in the cast.
    accessors().addObject(
        kActiveHandleColorItem, [this]() -> std::shared_ptr<Copying> { return activeHandleColorItem_; },
        [this](const std::shared_ptr<Copying>& object) {
            setActiveHandleColorItem(std::dynamic_pointer_cast<KivColorPresetItem>(object));
        });
    // The default has a getter alone, so it cannot be replaced by key.
    accessors().addGetter(kDefaultActiveHandleColorItem,
                          [this]() -> std::shared_ptr<Copying> { return defaultActiveHandleColorItem_; });
}

// The observer goes first, so no colour change can call back while the table and texture are being
// released. The tests and resets let this part run again from the destructor. The stop lists are
// left as they are.
void KivGradientPresetItem::cleanup() {
    if (presetItemDidChangeObserver_) {
        presetItemDidChangeObserver_->cleanup();
        presetItemDidChangeObserver_.reset();
    }
    lut_.clear();
    if (storage_) storage_->cleanup();
    storage_.reset();
    KivPresetItem::cleanup();
}

// Making -----------------------------------------------------------------------------------------

std::shared_ptr<KivGradientPresetItem> KivGradientPresetItem::defaultGradient() {
    return initWithColor1(KivColorPresetItem::blackColor(), KivColorPresetItem::whiteColor());
}

// Both opacity stops are 1, so the gradient is opaque over its whole length, and the midpoints are
// 0.5 from the stop constructors.
std::shared_ptr<KivGradientPresetItem> KivGradientPresetItem::initWithColor1(std::shared_ptr<KivColorPresetItem> color1,
                                                                             std::shared_ptr<KivColorPresetItem> color2) {
    return initWithOpacityStops(
        {std::make_shared<KivGradientOpacityStop>(0, 1), std::make_shared<KivGradientOpacityStop>(1, 1)},
        {std::make_shared<KivGradientColorStop>(0, std::move(color1)),
         std::make_shared<KivGradientColorStop>(1, std::move(color2))});
}

// Takes the lists in the order given, without sorting. The vectors are copied but the stop objects
// are shared with the caller, so a later edit of one shows in both places.
std::shared_ptr<KivGradientPresetItem> KivGradientPresetItem::initWithOpacityStops(const OpacityStops& opacityStops,
                                                                                   const ColorStops& colorStops) {
    auto gradient = make<KivGradientPresetItem>();
    gradient->opacityStops_ = opacityStops;
    gradient->colorStops_ = colorStops;
    return gradient;
}

std::shared_ptr<KivGradientPresetItem> KivGradientPresetItem::initWithDictionary(const QVariantMap& dictionary) {
    // The static cast rests on the maker in itemClass, which builds exactly this type.
    return std::static_pointer_cast<KivGradientPresetItem>(itemClass().instantiateWithDictionary(dictionary));
}

// Replaces both lists; a missing list reads as empty. Missing numbers read as 0, and that includes
// the midpoint, because the stored value overwrites the 0.5 set by the constructor. Positions are
// taken as stored, without clamping or sorting.
void KivGradientPresetItem::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    opacityStops_.clear();
    colorStops_.clear();
    for (const QVariant& entry : dictionary.value(kOpacityStops).toList()) {
        const QVariantMap stored = entry.toMap();
        auto stop = std::make_shared<KivGradientOpacityStop>(stored.value(kPosition).toFloat(),
                                                             stored.value(kOpacity).toDouble());
        stop->setMidPoint(stored.value(kMidpoint).toFloat());
        opacityStops_.push_back(std::move(stop));
    }
    for (const QVariant& entry : dictionary.value(kColorStops).toList()) {
        const QVariantMap stored = entry.toMap();
        // A stop stored without a colour keeps a null one, which is not the same as a stored black
        // although both evaluate to 0.
        const auto colour =
            stored.contains(kColor) ? KivColorPresetItem::initWithDictionary(stored.value(kColor).toMap()) : nullptr;
        auto stop = std::make_shared<KivGradientColorStop>(stored.value(kPosition).toFloat(), colour);
        stop->setMidPoint(stored.value(kMidpoint).toFloat());
        colorStops_.push_back(std::move(stop));
    }
    invalidate();
}

// Sorts the gradient's own lists, not a copy, so saving can reorder them; nothing is announced for
// that.
QVariantMap KivGradientPresetItem::dictionaryValue() {
    sortStops();
    QVariantMap dictionary = KivPresetItem::dictionaryValue();
    QVariantList opacities;
    for (const auto& stop : opacityStops_)
        opacities << QVariantMap{{kPosition, stop->position()}, {kMidpoint, stop->midPoint()}, {kOpacity, stop->opacity()}};
    QVariantList colours;
    for (const auto& stop : colorStops_) {
        QVariantMap stored{{kPosition, stop->position()}, {kMidpoint, stop->midPoint()}};
        // The key is left out for a missing colour, matching the contains test in readDictionary,
        // so the absence survives a round trip.
        if (stop->colorItem()) stored.insert(kColor, stop->colorItem()->dictionaryValue());
        colours << stored;
    }
    dictionary.insert(kOpacityStops, opacities);
    dictionary.insert(kColorStops, colours);
    return dictionary;
}

// Writes the gradient to a dictionary and reads it back, so the copy has its own stop objects and
// editing them leaves this gradient alone. The const_cast is needed because dictionaryValue sorts.
std::shared_ptr<Copying> KivGradientPresetItem::copy() const {
    // The stored form sorts the lists, which changes neither the look nor the order of equal positions.
    return initWithDictionary(const_cast<KivGradientPresetItem*>(this)->dictionaryValue());
}

std::shared_ptr<KivGradientPresetItem> KivGradientPresetItem::copyGradient() const {
    return std::static_pointer_cast<KivGradientPresetItem>(copy());
}

QString KivGradientPresetItem::description() const {
    return QStringLiteral("Gradient %1").arg(KivPresetItem::description());
}

// GRD gradients ------------------------------------------------------------------------------------

std::shared_ptr<KivGradientPresetItem> KivGradientPresetItem::initWithDictGRD(const QVariantMap& gradient) {
    const double version = grdInteger(gradient.value(QStringLiteral("version")));
    // Other versions are refused before any stops are read; callers must expect null.
    if (version != 3 && version != 5) return nullptr;
    const QString name = gradient.contains(QStringLiteral("name"))
                             ? fixPhotoshopName(gradient.value(QStringLiteral("name")).toString())
                             : QStringLiteral("Gradient");
    // Out of 4096, and a missing entry counts as fully smooth. Further down this becomes a plain
    // switch: 2048 gives 0.5 and stays off, 2049 turns it on.
    const double smoothness = gradient.contains(QStringLiteral("smoothness"))
                                  ? grdInteger(gradient.value(QStringLiteral("smoothness"))) / 4096.0
                                  : 1.0;
    // Both lists must be present, though either may be empty.
    if (!gradient.contains(kColorStops) || !gradient.contains(QStringLiteral("transparencyStops"))) return nullptr;

    OpacityStops opacities;
    for (const QVariant& entry : gradient.value(QStringLiteral("transparencyStops")).toList()) {
        const QVariantMap stop = entry.toMap();
        // Offsets are out of 4096, opacities and midpoints out of 100: offset 1024 becomes 0.25
        // and midpoint 50 becomes 0.5.
        auto made = std::make_shared<KivGradientOpacityStop>(grdFraction(stop.value(QStringLiteral("offset")), 4096),
                                                             grdFraction(stop.value(kOpacity), 100));
        made->setMidPoint(float(grdFraction(stop.value(QStringLiteral("midPoint")), 100)));
        opacities.push_back(std::move(made));
    }
    ColorStops colours;
    for (const QVariant& entry : gradient.value(kColorStops).toList()) {
        const QVariantMap stop = entry.toMap();
        // A colour stop without its first component rejects the whole gradient, whereas a missing
        // offset or midpoint merely reads as 0.
        if (!stop.contains(QStringLiteral("w"))) return nullptr;
        const int model = stop.value(QStringLiteral("colorModel")).toInt();
        QVariantMap swatch{{QStringLiteral("colorModel"), stop.value(QStringLiteral("colorModel"))}};
        // The version is tested first, so in version 3 the values are Int8 whatever the model
        // says. In version 5 the model decides, with Percent for those not singled out.
        swatch.insert(QStringLiteral("valueType"), version == 3 || model == 0 ? QStringLiteral("Int8")
                                                   : model == 7             ? QStringLiteral("Float32")
                                                                            : QStringLiteral("Percent"));
        for (const char* key : {"w", "x", "y", "z"}) {
            const QString k = QLatin1String(key);
            // This case fills all four keys, so a stored 30 becomes 70 and a missing key, read as
            // 0, becomes 100. Other cases copy just the keys that are present.
            if (version == 5 && model == 2)
                swatch.insert(k, 100.0 - stop.value(k).toDouble());  // the file keeps ink as paper left
            else if (stop.contains(k))
                swatch.insert(k, stop.value(k));
        }
        // The stop is kept even when no colour could be made from the swatch; it then evaluates as
        // black and still takes its place among its neighbours.
        auto made = std::make_shared<KivGradientColorStop>(grdFraction(stop.value(QStringLiteral("offset")), 4096),
                                                           KivColorPresetItem::initWithDictACOorASE(swatch));
        made->setMidPoint(float(grdFraction(stop.value(QStringLiteral("midPoint")), 100)));
        colours.push_back(std::move(made));
    }
    auto made = initWithOpacityStops(opacities, colours);
    {
        // The braces end the quiet scope right after this one write.
        KivPropertiesQuietScope quiet(made->properties(), true, true);
        made->properties()->setBool(smoothness > 0.5, kSmooth);
    }
    made->setNameQuiet(name);
    return made;
}

// Stop editing --------------------------------------------------------------------------------------

void KivGradientPresetItem::reportStopChange(const KivGradientStop& stop) {
    // Callers pass a plain KivGradientStop, so its dynamic type decides which list is announced as
    // changed.
    if (dynamic_cast<const KivGradientOpacityStop*>(&stop)) objectChanged(kOpacityStops);
    else if (dynamic_cast<const KivGradientColorStop*>(&stop)) objectChanged(kColorStops);
}

// An unchanged position returns early, without a rebuild or an announcement. Otherwise the list is
// sorted after the stop has moved and before the report, so that listeners find it in order when a
// stop is dragged past its neighbour. Sorting moves pointers, not stops, so the reference stays
// valid.
void KivGradientPresetItem::setPosition(float position, KivGradientStop& stop) {
    if (stop.position() == position) return;
    stop.setPosition(position);
    invalidate();
    if (dynamic_cast<KivGradientOpacityStop*>(&stop)) opacityStops_ = sortedGradientStops(opacityStops_);
    else if (dynamic_cast<KivGradientColorStop*>(&stop)) colorStops_ = sortedGradientStops(colorStops_);
    reportStopChange(stop);
}

// No sorting is needed here. The midpoint shapes the stretch that ends at this stop, as segmentAt
// takes it from the stop on the right.
void KivGradientPresetItem::setMidPoint(float midPoint, KivGradientStop& stop) {
    if (stop.midPoint() == midPoint) return;
    stop.setMidPoint(midPoint);
    invalidate();
    reportStopChange(stop);
}

// A colour stop is ignored. Equal values are not filtered out, so setting the same opacity again
// still drops the table and announces.
void KivGradientPresetItem::setOpacity(float opacity, KivGradientStop& stop) {
    auto* opacityStop = dynamic_cast<KivGradientOpacityStop*>(&stop);
    if (!opacityStop) return;
    opacityStop->setOpacity(double(opacity));
    invalidate();
    objectChanged(kOpacityStops);
}

// An opacity stop is ignored. A null colour is accepted and evaluates as black.
void KivGradientPresetItem::setColorItem(std::shared_ptr<KivColorPresetItem> colorItem, KivGradientStop& stop) {
    auto* colorStop = dynamic_cast<KivGradientColorStop*>(&stop);
    if (!colorStop) return;
    colorStop->setColorItem(std::move(colorItem));
    invalidate();
    objectChanged(kColorStops);
}

// Erasing may destroy the stop if the list held the last reference, so the parameter must not be
// used after that line. A stop of the right kind that is not in the list changes nothing but is
// still announced.
void KivGradientPresetItem::deleteOpacityStop(const KivGradientStop& stop) {
    if (!dynamic_cast<const KivGradientOpacityStop*>(&stop)) return;
    if (const auto it = findStop(opacityStops_, stop); it != opacityStops_.end()) opacityStops_.erase(it);
    invalidate();
    objectChanged(kOpacityStops);
}

// As with opacity stops, the reference may be dead once the entry is erased.
void KivGradientPresetItem::deleteColorStop(const KivGradientStop& stop) {
    if (!dynamic_cast<const KivGradientColorStop*>(&stop)) return;
    if (const auto it = findStop(colorStops_, stop); it != colorStops_.end()) colorStops_.erase(it);
    invalidate();
    objectChanged(kColorStops);
}

// The stop is appended and then sorted into place, so the list stays usable for the searches. The
// caller gets the very object held in the list and can pass it to the setters.
std::shared_ptr<KivGradientOpacityStop> KivGradientPresetItem::addOpacityStopAtPosition(float position, float opacity) {
    auto stop = std::make_shared<KivGradientOpacityStop>(position, opacity);
    opacityStops_.push_back(stop);
    opacityStops_ = sortedGradientStops(opacityStops_);
    invalidate();
    objectChanged(kOpacityStops);
    return stop;
}

std::shared_ptr<KivGradientColorStop> KivGradientPresetItem::addColorStopAtPosition(
    float position, std::shared_ptr<KivColorPresetItem> colorItem) {
    auto stop = std::make_shared<KivGradientColorStop>(position, std::move(colorItem));
    colorStops_.push_back(stop);
    colorStops_ = sortedGradientStops(colorStops_);
    invalidate();
    objectChanged(kColorStops);
    return stop;
}

// Neighbours are looked up within the stop's own kind, so an opacity stop is not followed by a
// colour stop. Null at the end of the list or for a stop not held.
std::shared_ptr<KivGradientStop> KivGradientPresetItem::nextStopAfterStop(const KivGradientStop& stop) const {
    if (dynamic_cast<const KivGradientOpacityStop*>(&stop)) return neighbour(opacityStops_, stop, 1);
    if (dynamic_cast<const KivGradientColorStop*>(&stop)) return neighbour(colorStops_, stop, 1);
    return nullptr;
}

std::shared_ptr<KivGradientStop> KivGradientPresetItem::previousStopBeforeStop(const KivGradientStop& stop) const {
    if (dynamic_cast<const KivGradientOpacityStop*>(&stop)) return neighbour(opacityStops_, stop, -1);
    if (dynamic_cast<const KivGradientColorStop*>(&stop)) return neighbour(colorStops_, stop, -1);
    return nullptr;
}

// Matches the colour object itself; an equal colour held in another object does not count.
bool KivGradientPresetItem::hasColorStopForColorItem(const KivPresetItem& colorItem) const {
    return std::any_of(colorStops_.begin(), colorStops_.end(),
                       [&colorItem](const auto& stop) { return stop->colorItem().get() == &colorItem; });
}

// Sorts quietly: the callers decide whether to invalidate or announce.
void KivGradientPresetItem::sortStops() {
    opacityStops_ = sortedGradientStops(opacityStops_);
    colorStops_ = sortedGradientStops(colorStops_);
}

void KivGradientPresetItem::setActiveHandleColorItem(std::shared_ptr<KivColorPresetItem> colorItem) {
    activeHandleColorItem_ = std::move(colorItem);
    objectChanged(kActiveHandleColorItem);
}

// Changes ---------------------------------------------------------------------------------------------

void KivGradientPresetItem::presetItemChanged(const Notification& notification) {
    const auto item =
        notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // A colour item can be edited directly, without passing through setColorItem, and this is how
    // the gradient learns of it. Items of other types and colours that no stop holds are dropped
    // here, which spares needless rebuilds.
    if (!item || !std::dynamic_pointer_cast<KivColorPresetItem>(item) || !hasColorStopForColorItem(*item)) return;
    invalidate();
    invalidateThumbnails();
}

void KivGradientPresetItem::propertyChanged(const std::optional<QString>& key) {
    // Done for any key, since "smooth" decides how the table is built, and before the base class
    // reacts, so that a read prompted by it does not get the old table.
    invalidate();
    KivPresetItem::propertyChanged(key);
}

// Evaluation --------------------------------------------------------------------------------------------

void KivGradientPresetItem::invalidate() {
    // An empty table is the mark that updateLut must build it. The texture object is kept; the
    // flag tells storage() to write it again.
    lut_.clear();
    invalidateTexture_ = true;
}

// The cached pointers do not own their stops, which may have been deleted or moved since the last
// build. They must be cleared before a new build starts its searches.
void KivGradientPresetItem::resetCache() {
    cachedLeftOpacityStop_ = cachedRightOpacityStop_ = nullptr;
    cachedLeftColorStop_ = cachedRightColorStop_ = nullptr;
}

// The same member is passed twice: by reference as the slot to update and by value as the left
// bound to test.
KivGradientOpacityStop* KivGradientPresetItem::leftOpacityStopForPosition(double t) {
    return cachedLookup(t, cachedLeftOpacityStop_, cachedLeftOpacityStop_, cachedRightOpacityStop_,
                        &leftStopForPosition<KivGradientOpacityStop>, opacityStops_);
}

KivGradientOpacityStop* KivGradientPresetItem::rightOpacityStopForPosition(double t) {
    // Always searched, so two stops at 1 make the last entry the last stop's.
    cachedRightOpacityStop_ = rightStopForPosition(t, opacityStops_);
    return cachedRightOpacityStop_;
}

KivGradientColorStop* KivGradientPresetItem::leftColorStopForPosition(double t) {
    return cachedLookup(t, cachedLeftColorStop_, cachedLeftColorStop_, cachedRightColorStop_,
                        &leftStopForPosition<KivGradientColorStop>, colorStops_);
}

// Runs after the left lookup, so it tests the new left stop with the old right one. Once t passes
// the old right stop the test fails and the search moves on to the next.
KivGradientColorStop* KivGradientPresetItem::rightColorStopForPosition(double t) {
    return cachedLookup(t, cachedRightColorStop_, cachedLeftColorStop_, cachedRightColorStop_,
                        &rightStopForPosition<KivGradientColorStop>, colorStops_);
}

// Bends a linear fraction so that it reaches 0.5 at the midpoint, with a straight line on each
// side. For a midpoint of 0.25, fraction 0.125 gives 0.25 and 0.625 gives 0.75. Midpoints within
// 0.001 of the centre leave the fraction unchanged, and the tests for 0 and 1 avoid dividing by
// zero.
double KivGradientPresetItem::divider(double fraction, double midPoint) {
    if (midPoint > 0.499 && midPoint < 0.501) return fraction;
    if (fraction < midPoint) return midPoint == 0 ? 0 : 0.5 * fraction / midPoint;
    return midPoint == 1 ? 0.5 : 0.5 + 0.5 * (fraction - midPoint) / (1 - midPoint);
}

// The left lookups come before the right ones because they check t against the pair of the
// previous position; the right lookups then replace its other half. The midpoint comes from the
// right stop, and an empty list leaves the blend at 0.
KivGradientPresetItem::Segment KivGradientPresetItem::segmentAt(double t) {
    Segment s{};
    s.leftOpacity = leftOpacityStopForPosition(t);
    s.rightOpacity = rightOpacityStopForPosition(t);
    s.leftColor = leftColorStopForPosition(t);
    s.rightColor = rightColorStopForPosition(t);
    s.mappedColor = s.rightColor ? divider(fraction(t, s.leftColor, s.rightColor), s.rightColor->midPoint()) : 0;
    s.mappedOpacity =
        s.rightOpacity ? divider(fraction(t, s.leftOpacity, s.rightOpacity), s.rightOpacity->midPoint()) : 0;
    return s;
}

// Looks the stop up by address among the colours read in updateLut. A null stop, or one without a
// colour, is not found there and gives 0, hence black.
double KivGradientPresetItem::colourChannel(const KivGradientColorStop* stop, int component) const {
    for (const auto& [held, values] : stopColours_)
        if (held == stop) return values[std::size_t(component)];
    return 0;
}

// Does nothing while the table is filled, so evaluation can call it freely. The stop cache and the
// colours are renewed before either builder runs, because both depend on them.
void KivGradientPresetItem::updateLut() {
    if (!lut_.empty()) return;
    lut_.resize(kLutCount);
    resetCache();
    // Each stop's colour is read once per build, not once per entry.
    stopColours_.clear();
    for (const auto& stop : colorStops_) {
        if (!stop->colorItem()) continue;
        const Color c = stop->colorItem()->color();
        stopColours_.push_back({stop.get(), {c.red(), c.green(), c.blue()}});
    }
    // Any value other than 0 selects the splines; there is no blend between the two forms.
    if (properties()->floatForKey(kSmooth) != 0) updateLutSmooth();
    else updateLutLinear();
}

void KivGradientPresetItem::updateLutLinear() {
    for (int i = 0; i < kLutCount; ++i) {
        // Dividing by the count less one makes the first entry exactly 0 and the last exactly 1,
        // the values the stop searches treat specially.
        const double t = i / double(kLutCount - 1);
        const Segment s = segmentAt(t);
        Entry& entry = lut_[std::size_t(i)];
        for (int c = 0; c < 3; ++c) {
            const double left = colourChannel(s.leftColor, c);
            // A blend of 0 gives the left stop and 1 the right. From 0 to 1 with a blend of 0.5
            // the entry is 32768, as 32767.5 rounds up.
            entry[std::size_t(c)] = channel(left + s.mappedColor * (colourChannel(s.rightColor, c) - left));
        }
        // Opacity has its own pair of stops and its own midpoint, so its breaks need not fall
        // where the colours have theirs.
        const double left = opacityOf(s.leftOpacity);
        entry[3] = channel(left + s.mappedOpacity * (opacityOf(s.rightOpacity) - left));
    }
}

// Uses one spline per channel, the first three for colour and the last for opacity. All points are
// added and the options set before the first value is read.
void KivGradientPresetItem::updateLutSmooth() {
    std::array<KivMonotoneSpline, 4> splines;
    for (int c = 0; c < 3; ++c) {
        addSplinePoints<KivGradientColorStop>(colorStops_, splines[std::size_t(c)],
                                              [this, c](const KivGradientColorStop& stop) {
                                                  return colourChannel(&stop, c);
                                              });
    }
    addSplinePoints<KivGradientOpacityStop>(opacityStops_, splines[3],
                                            [](const KivGradientOpacityStop& stop) { return stop.opacity(); });
    for (KivMonotoneSpline& spline : splines) {
        spline.setBlockOverdraw(true);
        spline.setSmoothEndings(1.0);
    }
    for (int i = 0; i < kLutCount; ++i) {
        const double t = i / double(kLutCount - 1);
        const Segment s = segmentAt(t);
        // Midpoints act by shifting where the spline is read, not by adding points. Between stops
        // at 0.5 and 1, a blend of 0.5 gives 0.75, which is read at 3072. Colour and opacity are
        // shifted separately.
        const double xc = splineAbscissa(t, s.leftColor, s.rightColor, s.mappedColor);
        const double xo = splineAbscissa(t, s.leftOpacity, s.rightOpacity, s.mappedOpacity);
        Entry& entry = lut_[std::size_t(i)];
        // The scale is taken out again here, and channel clamps whatever a spline yields outside 0
        // to 1.
        for (std::size_t c = 0; c < 3; ++c)
            entry[c] = channel(splines[c].interpolatedYValueForX(kSplineScale * xc) / kSplineScale);
        entry[3] = channel(splines[3].interpolatedYValueForX(kSplineScale * xo) / kSplineScale);
    }
}

KivGradientPresetItem::Entry KivGradientPresetItem::pixelShortAtPosition(double position) {
    updateLut();
    // NaN is replaced before the clamp, which would let it through to the integer conversion
    // below.
    const double t = std::clamp(std::isnan(position) ? 0.0 : position, 0.0, 1.0);
    // Blends the two nearest entries: u = 10.25 takes three quarters of entry 10 and one quarter
    // of entry 11.
    const double u = (kLutCount - 1) * t;
    const int k = std::min(int(std::floor(u)), kLutCount - 1);
    const int k2 = std::min(k + 1, kLutCount - 1);
    // At position 1 both indices are the last entry, and the test avoids dividing zero by zero.
    const double g = k == k2 ? 0 : (u - k) / (k2 - k);
    Entry result{};
    for (std::size_t c = 0; c < 4; ++c) {
        const double a = lut_[std::size_t(k)][c], b = lut_[std::size_t(k2)][c];
        result[c] = quint16(std::lround(a + g * (b - a)));
    }
    return result;
}

std::array<quint8, 4> KivGradientPresetItem::pixelByteAtPosition(double position) {
    const Entry entry = pixelShortAtPosition(position);
    std::array<quint8, 4> bytes{};
    // Scales with rounding rather than taking the high byte: 32768 gives 127.502 and so 128.
    for (std::size_t c = 0; c < 4; ++c) bytes[c] = quint8(std::lround(entry[c] / 65535.0 * 255.0));
    return bytes;
}

std::shared_ptr<KivStorage2> KivGradientPresetItem::storage() {
    // The texture is reused until invalidate sets the flag. After that the same object is written
    // again, so a holder of the pointer sees the new gradient.
    if (storage_ && !invalidateTexture_) return storage_;
    updateLut();
    if (!storage_) {
        // Two rows are needed because each 16-bit channel is split over two 8-bit pixels.
        storage_ = KivStorage2::initWithSize(CGSizeMake(kLutCount, 2), std::nullopt, KivPixelFormat::RGBA8);
        if (!storage_) return nullptr;
        storage_->setName(name());
    }
    storage_->lockInRAMToWrite();
    if (const auto writer = KivWriter::initWithStorage(*storage_)) {
        for (int i = 0; i < kLutCount; ++i) {
            const Entry& e = lut_[std::size_t(i)];
            // Row 0 takes the high bytes and row 1 the low ones: 0x1234 is stored as 0x12 above
            // 0x34. A reader gets the value back as high times 256 plus low.
            writer->storePixel({quint8(e[0] >> 8), quint8(e[1] >> 8), quint8(e[2] >> 8), quint8(e[3] >> 8)}, i, 0);
            writer->storePixel({quint8(e[0] & 0xff), quint8(e[1] & 0xff), quint8(e[2] & 0xff), quint8(e[3] & 0xff)}, i,
                               1);
        }
    }
    storage_->unlock();
    invalidateTexture_ = false;
    return storage_;
}

QImage KivGradientPresetItem::imageWithSize(CGSize size, bool opaque, const std::optional<Color>& color) {
    const double scale = MainScreen::scale();
    // The size is given in points and multiplied by the screen scale; a result under one pixel
    // either way gives a null image.
    const int w = int(size.width * scale), h = int(size.height * scale);
    if (w < 1 || h < 1) return QImage();
    updateLut();
    const auto image = KivStorage2::initWithSize(CGSizeMake(w, h), std::nullopt, KivPixelFormat::RGBA8);
    if (!image) return QImage();
    image->setName(QStringLiteral("Gradient Thumbnail"));
    image->lockInRAMToWrite();
    if (const auto writer = KivWriter::initWithStorage(*image)) {
        for (int x = 0; x < w; ++x) {
            // The first column shows position 0 and the last position 1, so with 5 columns the
            // third is at 0.5. A single column shows the start, which avoids dividing by zero.
            const auto p = pixelByteAtPosition(w == 1 ? 0.0 : x / double(w - 1));
            KivPixelRGBA8 pixel{p[0], p[1], p[2], opaque ? quint8(255) : p[3]};
            // A given colour replaces red, green and blue but leaves alpha alone, so the image
            // then shows just the course of the opacity, unless opaque is set as well.
            if (color) {
                pixel.r = quint8(std::lround(color->red() * 255));
                pixel.g = quint8(std::lround(color->green() * 255));
                pixel.b = quint8(std::lround(color->blue() * 255));
            }
            // The gradient runs from left to right, so one evaluation serves the whole column.
            for (int y = 0; y < h; ++y) writer->storePixel(pixel, x, y);
        }
    }
    image->unlock();
    // The copy gives the result its own pixels, so that it does not rely on the storage cleaned up
    // on the next line.
    const QImage result = image->getOSImageWithScreenScale().copy();
    image->cleanup();
    return result;
}

// Keeps the stops' own colours and their transparency.
QImage KivGradientPresetItem::thumbnailWithSize(CGSize size) { return imageWithSize(size, false, std::nullopt); }
