/*
 * Turns a few control points into 256 output samples, one for each input i/255, and carries out
 * the dragging of one active point. An edit goes through pointsChanged(), which drops the cached
 * samples; flatSamples() rebuilds them on the next call, with one plotSegment() for each pair of
 * neighbours. The points have to stand in rising x for that: adding a point sorts them, while
 * moving the active one keeps it between its neighbours. A drag is a run of
 * moveActivePointToLocation() calls closed by endMovingActivePoint(), which removes a point that
 * was pulled far outside.
 */
#include "engine/presets/KivCurvePresetItem.h"

#include "engine/properties/KivProperties.h"
#include "foundation/KivObserver.h"
#include "platform/Notification.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {

const QString kPoints = QStringLiteral("points");
const QString kActivePoint = QStringLiteral("activePoint");
// One step of the sample grid, used as the least gap in x between a dragged point and its
// neighbours.
constexpr float kStep = 1.0f / 255.0f;

bool samePlace(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

// The chord's slope from a to b; flat where the two share an x (a step).
double slope(CGPoint a, CGPoint b) {
    const double run = b.x - a.x;
    if (run == 0) return 0;
    const double rise = (b.y - a.y) / run;
    // A run so small that the division overflows counts as flat too.
    return std::isfinite(rise) ? rise : 0;
}

}  // namespace

const KivPresetItemClass& KivCurvePresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivCurvePresetItem"), [] { return make<KivCurvePresetItem>(); },
                                      &KivPresetItem::itemClass());
    return c;
}

KivCurvePresetItem::~KivCurvePresetItem() { KivCurvePresetItem::cleanup(); }

void KivCurvePresetItem::commonInit() {
    KivPresetItem::commonInit();
    presetItemDidChangeObserver_ = KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this,
                                                                    &KivCurvePresetItem::presetItemChanged);
}

void KivCurvePresetItem::buildProperties() {
    KivPresetItem::buildProperties();
    properties()->addObjectNamed(kActivePoint, true);
    // Lets the active point be read and set by name like other objects; an object that is no curve
    // point casts to null and so clears it.
    accessors().addObject(
        kActivePoint, [this]() -> std::shared_ptr<Copying> { return activePoint_; },
        [this](const std::shared_ptr<Copying>& object) {
            setActivePoint(std::dynamic_pointer_cast<KivCurvePointPresetItem>(object));
        });
}

void KivCurvePresetItem::cleanup() {
    if (presetItemDidChangeObserver_) {
        presetItemDidChangeObserver_->cleanup();
        presetItemDidChangeObserver_.reset();
    }
    KivPresetItem::cleanup();
}

// --- Making --------------------------------------------------------------------------------------

std::shared_ptr<KivCurvePresetItem> KivCurvePresetItem::initWithPointsArray(std::vector<PointPtr> points) {
    auto curve = make<KivCurvePresetItem>();
    // Null entries go here, since the sorting and sampling code dereferences each point without a
    // test. The order is kept as given.
    std::erase(points, nullptr);
    curve->points_ = std::move(points);
    return curve;
}

std::shared_ptr<KivCurvePresetItem> KivCurvePresetItem::initWithPoints(CGPoint first, CGPoint second) {
    return initWithPointsArray(
        {KivCurvePointPresetItem::initWithPoint(first), KivCurvePointPresetItem::initWithPoint(second)});
}

std::shared_ptr<KivCurvePresetItem> KivCurvePresetItem::defaultCurve() {
    return initWithPoints(CGPointMake(0, 0), CGPointMake(1, 1));
}

std::shared_ptr<KivCurvePresetItem> KivCurvePresetItem::test1Curve() {
    return initWithPointsArray({KivCurvePointPresetItem::initWithPoint(CGPointMake(0.1, 0.2)),
                                KivCurvePointPresetItem::initWithPoint(CGPointMake(0.5, 0.9)),
                                KivCurvePointPresetItem::initWithPoint(CGPointMake(0.8, 0.8))});
}

std::shared_ptr<KivCurvePresetItem> KivCurvePresetItem::test2Curve() {
    return initWithPointsArray({KivCurvePointPresetItem::initWithPoint(CGPointMake(0, 0)),
                                KivCurvePointPresetItem::initWithPoint(CGPointMake(0.75, 0.5)),
                                KivCurvePointPresetItem::initWithPoint(CGPointMake(1, 1))});
}

std::shared_ptr<KivCurvePresetItem> KivCurvePresetItem::initWithDictionary(const QVariantMap& dictionary) {
    return std::static_pointer_cast<KivCurvePresetItem>(itemClass().instantiateWithDictionary(dictionary));
}

QVariantMap KivCurvePresetItem::dictionaryValue() {
    // Sorted before writing, because readDictionary() keeps the stored order and flatSamples()
    // joins the points as they stand.
    sortPoints();
    QVariantMap dictionary = KivPresetItem::dictionaryValue();
    QVariantList points;
    for (const PointPtr& point : points_) points.push_back(point->dictionaryValue());
    dictionary.insert(kPoints, points);
    return dictionary;
}

void KivCurvePresetItem::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    points_.clear();
    const QVariant stored = dictionary.value(kPoints);
    if (stored.isValid() && stored.typeId() != QMetaType::QVariantList) noteReadLoss();
    for (const QVariant& entry : stored.toList()) {
        const QVariantMap values = entry.toMap().value(QStringLiteral("properties")).toMap();
        bool xRead = false, yRead = false;
        double x = values.value(QStringLiteral("x")).toDouble(&xRead);
        double y = values.value(QStringLiteral("y")).toDouble(&yRead);
        // An entry without two finite numbers is dropped. NaN has to be caught here: it would pass
        // the range test below, where each comparison with it is false.
        if (!xRead || !yRead || !std::isfinite(x) || !std::isfinite(y)) {
            noteReadLoss();
            continue;
        }
        // A point outside the square is kept at its edge and still counts as a loss: (1.2, 0.5)
        // becomes (1, 0.5).
        if (x < 0 || x > 1 || y < 0 || y > 1) {
            noteReadLoss();
            x = std::clamp(x, 0.0, 1.0);
            y = std::clamp(y, 0.0, 1.0);
        }
        points_.push_back(KivCurvePointPresetItem::initWithPoint(CGPointMake(x, y)));
    }
    samples_.reset();
}

std::shared_ptr<Copying> KivCurvePresetItem::copy() const {
    auto copy = std::static_pointer_cast<KivCurvePresetItem>(KivPresetItem::copy());
    if (!copy) return nullptr;
    copy->activeColor_ = activeColor_;
    copy->inactiveColor_ = inactiveColor_;
    copy->points_.clear();
    for (const PointPtr& point : points_)
        copy->points_.push_back(std::static_pointer_cast<KivCurvePointPresetItem>(point->copy()));
    // The active and hidden points are objects of the original. indexOfPoint() searches by
    // identity and would not find them among the copied points, so the copy starts with neither.
    copy->activePoint_.reset();
    copy->hiddenPoint_.reset();
    copy->samples_.reset();
    return copy;
}

// --- Points ----------------------------------------------------------------------------------------

void KivCurvePresetItem::setActivePoint(PointPtr point) {
    activePoint_ = std::move(point);
    objectChanged(kActivePoint);
}

void KivCurvePresetItem::pointsChanged() {
    // Cleared before the change is announced, so that whoever reads the samples in response gets
    // new ones.
    samples_.reset();
    objectChanged(kPoints);
}

// Returns the very object put in the list, so a caller can make it the active point and drag it
// on.
KivCurvePresetItem::PointPtr KivCurvePresetItem::addPointAtLocation(CGPoint location) {
    auto point = KivCurvePointPresetItem::initWithPoint(location);
    points_.push_back(point);
    sortPoints();
    pointsChanged();
    return point;
}

// Does not sort: a caller that moves a point past a neighbour breaks the order.
// moveActivePointToLocation() limits x beforehand for this reason.
void KivCurvePresetItem::setLocation(CGPoint location, const PointPtr& point) {
    if (!point) return;
    point->properties()->setFloat(float(location.x), QStringLiteral("x"));
    point->properties()->setFloat(float(location.y), QStringLiteral("y"));
    pointsChanged();
}

void KivCurvePresetItem::deletePoint(const PointPtr& point) {
    std::erase(points_, point);
    pointsChanged();
}

void KivCurvePresetItem::sortPoints() { points_ = sortedPoints(std::move(points_)); }

std::vector<KivCurvePresetItem::PointPtr> KivCurvePresetItem::sortedPoints(std::vector<PointPtr> points) {
    // The sort is stable, so two points of one x keep their order and a step keeps its direction.
    std::stable_sort(points.begin(), points.end(),
                     [](const PointPtr& a, const PointPtr& b) { return a->cgPoint().x < b->cgPoint().x; });
    return points;
}

bool KivCurvePresetItem::containsCurvePoint(const KivCurvePointPresetItem& point) const {
    // Compares by equality, so a separate point object with the same coordinates and name counts
    // as contained.
    return std::any_of(points_.begin(), points_.end(), [&](const PointPtr& p) { return p->isEqual(point); });
}

// Searches by identity, since several points may be equal; -1 for null or a point of another
// curve.
int KivCurvePresetItem::indexOfPoint(const PointPtr& point) const {
    const auto found = std::find(points_.begin(), points_.end(), point);
    return found == points_.end() || !point ? -1 : int(found - points_.begin());
}

KivCurvePresetItem::PointPtr KivCurvePresetItem::pointNextToPoint(const PointPtr& point) const {
    const int index = indexOfPoint(point);
    return index >= 0 && std::size_t(index) + 1 < points_.size() ? points_[std::size_t(index) + 1] : nullptr;
}

KivCurvePresetItem::PointPtr KivCurvePresetItem::pointPrevToPoint(const PointPtr& point) const {
    const int index = indexOfPoint(point);
    return index > 0 ? points_[std::size_t(index) - 1] : nullptr;
}

KivCurvePresetItem::PointPtr KivCurvePresetItem::nearestPointWithLocation(CGPoint location) const {
    // Two places in the unit square are at most about 1.41 apart, so for a location inside it this
    // start value shuts out no point. With the <= below, the later of two equally near points
    // wins. An empty curve gives null.
    float best = 6.0f;
    PointPtr nearest;
    for (const PointPtr& point : points_) {
        const CGPoint p = point->cgPoint();
        const float dx = float(p.x - location.x), dy = float(p.y - location.y);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d <= best) {
            best = d;
            nearest = point;
        }
    }
    return nearest;
}

float KivCurvePresetItem::distanceFromLocation(CGPoint location) {
    const Samples& s = flatSamples();
    const float lx = float(location.x), ly = float(location.y);
    float best = 6.0f;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const float ax = float(i) / 255.0f, ay = s[i];
        const float bx = float(i + 1) / 255.0f, by = s[i + 1];
        const float ux = bx - ax, uy = by - ay;
        const float length = ux * ux + uy * uy;
        const float tau = length > 0 ? ((lx - ax) * ux + (ly - ay) * uy) / length : 0.0f;
        const float fx = lx - (ax + tau * ux), fy = ly - (ay + tau * uy);
        best = std::min(best, std::sqrt(fx * fx + fy * fy));
    }
    return best;
}

// Needs an active point and finite coordinates, else nothing moves.
void KivCurvePresetItem::moveActivePointToLocation(CGPoint location) {
    if (!activePoint_ || !std::isfinite(location.x) || !std::isfinite(location.y)) return;
    const PointPtr next = pointNextToPoint(activePoint_);
    const PointPtr prev = pointPrevToPoint(activePoint_);
    float x = float(location.x), y = float(location.y);
    const bool outside = y > 1.5f || y < -0.5f || x < -0.5f || x > 1.5f;
    // An inner point pulled more than half a unit outside the square is hidden: it stays in the
    // list, but flatSamples() leaves it out, which previews its removal. Dragging it back before
    // the end of the gesture shows it again. Set before setLocation(), whose change notice may
    // lead to new samples.
    hiddenPoint_ = canDeleteActivePoint() && outside ? activePoint_ : nullptr;
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    // Keeps the point one step clear of its neighbours, so the order in x holds without a sort:
    // between neighbours at 51/255 and 128/255 it can go from 52/255 to 127/255.
    if (next) x = std::min(x, float(next->cgPoint().x) - kStep);
    if (prev) x = std::max(x, float(prev->cgPoint().x) + kStep);
    setLocation(CGPointMake(x, y), activePoint_);
}

// The first and last points cannot go, so deleting the active point leaves the curve both its
// ends.
bool KivCurvePresetItem::canDeleteActivePoint() const {
    return activePoint_ && !points_.empty() && activePoint_ != points_.front() && activePoint_ != points_.back();
}

bool KivCurvePresetItem::deleteActivePointIfPossible() {
    if (!canDeleteActivePoint()) return false;
    // Deleted while still active: with the active point cleared first, the call would look for
    // null and remove nothing.
    deletePoint(activePoint_);
    setActivePoint(nullptr);
    return true;
}

bool KivCurvePresetItem::deactivateActivePointIfPossible() {
    if (!activePoint_) return false;
    setActivePoint(nullptr);
    return true;
}

// Acts on a point left hidden by the last move; after an ordinary drag the point stays in place
// and active.
void KivCurvePresetItem::endMovingActivePoint() {
    if (!hiddenPoint_) return;
    (void)deleteActivePointIfPossible();
    hiddenPoint_.reset();
    setActivePoint(nullptr);
}

bool KivCurvePresetItem::isIdentityCurve() const {
    // Looks at the points, not the samples: a third point on the diagonal makes this false
    // although the line is the same.
    return points_.size() == 2 && samePlace(points_.front()->cgPoint(), CGPointMake(0, 0)) &&
           samePlace(points_.back()->cgPoint(), CGPointMake(1, 1));
}

// --- Samples ---------------------------------------------------------------------------------------

const KivCurvePresetItem::Samples& KivCurvePresetItem::flatSamples() {
    if (samples_) return *samples_;
    std::vector<CGPoint> at;
    for (const PointPtr& point : points_)
        if (!hiddenPoint_ || !point->isEqual(*hiddenPoint_)) at.push_back(point->cgPoint());
    Samples samples{};
    // Samples left of the first point keep its y, as no segment reaches them: with the first point
    // at 51/255 those are samples 0 to 50. An empty curve is 0 throughout.
    samples.fill(at.empty() ? 0.0f : float(at.front().y));
    const std::size_t n = at.size();
    int next = 1;
    if (n >= 2) {
        int last = 0;
        for (std::size_t j = 0; j + 1 < n; ++j)
            last = plotSegment(at[j == 0 ? 0 : j - 1], at[j], at[j + 1], at[std::min(j + 2, n - 1)], samples);
        next = last + 1;
    }
    const float end = at.empty() ? 0.0f : float(at.back().y);
    // Right of the last point its y is held: with that point at 204/255, samples 205 to 255 get
    // it. With a single point the loop starts at 1, sample 0 having the same value from the fill.
    for (int i = next; i < 256; ++i) samples[std::size_t(i)] = end;
    samples_ = samples;
    return *samples_;
}

// Draws the cubic Bézier from p2 to p3 and returns the last index written, 0 if no sample lies
// between them. The control points c1 and c2 sit at thirds of the run, which makes the curve's
// parameter linear in x, so y follows from each x without solving for it. At an inner point the
// slope is that of the chord between its two neighbours; both segments meeting there use the same
// one, so they join smoothly.
int KivCurvePresetItem::plotSegment(CGPoint p1, CGPoint p2, CGPoint p3, CGPoint p4, Samples& samples) const {
    const double dx = p3.x - p2.x;
    const bool first = samePlace(p1, p2), last = samePlace(p3, p4);
    double c1 = 0, c2 = 0;
    if (first && last) {
        // The curve has just two points: controls on the chord make a straight line.
        c1 = p2.y + (p3.y - p2.y) / 3;
        c2 = p2.y + 2 * (p3.y - p2.y) / 3;
    } else if (first) {
        // At an end with no slope of its own, the control lies halfway to the other one. For (0,
        // 0), (0.75, 0.5), (1, 1) the first segment has slope 1 at its right end, so c2 = 0.5 -
        // 0.75 / 3 = 0.25 and c1 = 0.125; halfway along, y is about 0.2.
        c2 = p3.y - dx * slope(p2, p4) / 3;
        c1 = p2.y + (c2 - p2.y) * 0.5;
    } else if (last) {
        c1 = p2.y + dx * slope(p1, p3) / 3;
        c2 = p3.y + (c1 - p3.y) * 0.5;
    } else {
        c1 = p2.y + dx * slope(p1, p3) / 3;
        c2 = p3.y - dx * slope(p2, p4) / 3;
    }
    int written = 0;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        // Both ends are included, so a sample that falls on a shared point is written by both
        // segments and the later one stands.
        if (t < p2.x || t > p3.x) continue;
        const double u = dx == 0 ? 0 : (t - p2.x) / dx;
        const double w = 1 - u;
        const double y = p2.y * w * w * w + 3 * c1 * w * w * u + 3 * c2 * w * u * u + p3.y * u * u * u;
        // Two points of one x make a step; no sample is ever left undefined.
        const float value = std::isfinite(y) ? float(y) : float(p2.y);
        // The cubic can swing past 0 or 1 between points, while the byte table built from these
        // samples needs them within 0–1.
        samples[std::size_t(i)] = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
        written = i;
    }
    return written;
}

// --- Changes ---------------------------------------------------------------------------------------

void KivCurvePresetItem::presetItemChanged(const Notification& notification) {
    const auto item = notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    const auto point = std::dynamic_pointer_cast<KivCurvePointPresetItem>(item);
    // The notification can concern an item of another curve or of another kind altogether, hence
    // the cast and the test.
    if (point && containsCurvePoint(*point)) invalidate();
}

void KivCurvePresetItem::propertyChanged(const std::optional<QString>& key) {
    invalidate();
    KivPresetItem::propertyChanged(key);
}

QString KivCurvePresetItem::description() const {
    QStringList parts;
    for (const PointPtr& point : points_) parts.push_back(point->description());
    return QStringLiteral("Curve: ") + parts.join(QLatin1Char(' '));
}
