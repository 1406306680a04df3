/*
 * Draws a gradient over a layer by running a gradient operation on the finalize node. The gradient
 * item is held beside the properties rather than among their plain values, so saving, reading,
 * copying and cleanup each handle it explicitly. On a parameter update, bounds() supplies the
 * layer's rectangle, gradientPoints() turns it with the angle, scale and shape into two end
 * points, and these go to the operation together with the item's storage and a dither seed.
 */
#include "engine/document/KivGradientOverlayEffect.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGradientPresetItemInterface.h"
#include "engine/document/KivMerger.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"

#include <cmath>
#include <cstdlib>

namespace {
const QString kScale = QStringLiteral("scale");
const QString kAngle = QStringLiteral("angle");
const QString kShape = QStringLiteral("shape");
const QString kRepeat = QStringLiteral("repeat");
const QString kInvert = QStringLiteral("invert");
const QString kDither = QStringLiteral("dither");
const QString kGradient = QStringLiteral("gradient");
constexpr int kLinearFiltering = 0x2601;

constexpr float kDitherSeeds[16] = {0.692777f, 0.636915f, 0.747793f, 0.238335f, 0.885386f, 0.760492f,
                                    0.641421f, 0.490027f, 0.520059f, 0.897763f, 0.513927f, 0.383426f,
                                    0.455736f, 0.595368f, 0.702567f, 0.956429f};
}  // namespace

const KivPresetItemClass& KivGradientOverlayEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivGradientOverlayEffect"),
                                      [] { return make<KivGradientOverlayEffect>(); }, &KivEffect::itemClass());
    return c;
}

// The source is shared by all effects of this class and is empty until setSeedSource fills it, in
// which case ::random() is used instead. Replacing it does not affect an effect that has already
// picked its seed.
KivGradientOverlayEffect::SeedSource& KivGradientOverlayEffect::seedSource() {
    static SeedSource source;
    return source;
}

void KivGradientOverlayEffect::setSeedSource(SeedSource source) { seedSource() = std::move(source); }

// The index wraps around the table's 16 entries and its sign is dropped: 18 gives entry 2 and -3
// gives entry 3.
float KivGradientOverlayEffect::ditherSeed(int index) { return kDitherSeeds[std::abs(index) % 16]; }

void KivGradientOverlayEffect::buildProperties() {
    KivEffect::buildProperties();
    // The minimum above zero keeps the two end points from collapsing onto the centre.
    addPercentProperty(kScale, QStringLiteral("Scale"), 0.01f, 5, 1);
    // The angle is in radians, as gradientPoints() hands it straight to cos and sin; the default
    // is a quarter turn.
    addAngleProperty(kAngle, float(M_PI / 2));
    addOptionListProperty(kShape, QStringLiteral("Shape"), KivGradientShapeLinear, KivGradientShapeConical,
                          KivGradientShapeLinear, QStringLiteral("gradientShapesContainer"));
    addOptionListProperty(kRepeat, QStringLiteral("Repeat"), KivGradientRepeatNone, KivGradientRepeatMirrored,
                          KivGradientRepeatNone, QStringLiteral("gradientRepeatsContainer"));
    addChoiceProperty(kInvert, QStringLiteral("Invert"), 0, 1, 0);
    addChoiceProperty(kDither, QStringLiteral("Dither"), 0, 1, 1);
    gradientItem_ = KivGradientPresetItemInterface::defaultGradient();
    properties()->addObjectNamed(QStringLiteral("gradientItem"), true);
    // Generic code reaches the gradient through this pair as a Copying object. The setter ignores
    // null and objects of other kinds, so the current gradient stays. Both lambdas capture this
    // and must not be called after the effect is gone.
    accessors().addObject(
        QStringLiteral("gradientItem"), [this] { return std::dynamic_pointer_cast<Copying>(gradientItem_); },
        [this](const std::shared_ptr<Copying>& object) {
            if (const auto item = std::dynamic_pointer_cast<KivGradientPresetItemInterface>(object))
                setGradientItem(item);
        });
}

QVariantMap KivGradientOverlayEffect::dictionaryValue() {
    QVariantMap dictionary = KivEffect::dictionaryValue();
    // When the current item cannot be saved as a preset item, the map last read is written back,
    // so the stored gradient survives a round trip.
    QVariantMap gradient = storedGradient_;
    if (const auto item = std::dynamic_pointer_cast<KivPresetItem>(gradientItem_)) gradient = item->dictionaryValue();
    dictionary.insert(kGradient, gradient);
    return dictionary;
}

void KivGradientOverlayEffect::readDictionary(const QVariantMap& dictionary) {
    KivEffect::readDictionary(dictionary);
    storedGradient_ = dictionary.value(kGradient).toMap();
    if (storedGradient_.isEmpty()) return;
    // The concrete item class is found by its registered name. If it is not registered, or the
    // result is no gradient item, the effect keeps the gradient it has.
    const auto* kind = KivClassRegistry::shared().classNamed(QStringLiteral("KivGradientPresetItem"));
    auto read = kind ? std::dynamic_pointer_cast<KivGradientPresetItemInterface>(kind->instantiateWithDictionary(storedGradient_))
                     : nullptr;
    if (!read) return;
    // The old item is cleaned only once the new one has been read, so a failed read never leaves
    // the effect holding a cleaned item.
    if (gradientItem_) gradientItem_->cleanup();
    gradientItem_ = std::move(read);
}

std::shared_ptr<Copying> KivGradientOverlayEffect::copy() const {
    const auto copied = std::dynamic_pointer_cast<KivGradientOverlayEffect>(KivEffect::copy());
    if (copied) {
        copied->storedGradient_ = storedGradient_;
        if (copied->gradientItem_) copied->gradientItem_->cleanup();
        // The item is duplicated, not shared, because each effect cleans up its own gradient.
        copied->gradientItem_ = gradientItem_ ? gradientItem_->copyItem() : nullptr;
    }
    return copied;
}

void KivGradientOverlayEffect::cleanup() {
    if (gradientItem_) gradientItem_->cleanup();
    gradientItem_.reset();
    KivEffect::cleanup();
}

// Takes the item itself, not a copy, and will clean it up later. Setting the same item again
// reports no change.
void KivGradientOverlayEffect::setGradientItem(std::shared_ptr<KivGradientPresetItemInterface> item) {
    if (item == gradientItem_) return;
    gradientItem_ = std::move(item);
    colorChanged(QStringLiteral("gradientItem"));
}

bool KivGradientOverlayEffect::drawsWithItem(const KivPresetItem& item) const {
    if (KivEffect::drawsWithItem(item)) return true;
    if (!gradientItem_) return false;
    // The match is by identity: either the item is this very gradient object, or one of the
    // gradient's stops uses it as its colour.
    return dynamic_cast<const KivPresetItem*>(gradientItem_.get()) == &item || gradientItem_->hasColorStopForColorItem(item);
}

void KivGradientOverlayEffect::updateOperations() {
    finalizeNode()->setOperation(KivGradientOperation::createOperation());
}

// Chooses the rectangle the gradient spans, in document space. CGRectNull stands for no layer, no
// document or another kind of layer, and gradientPoints() answers it with two zero points.
CGRect KivGradientOverlayEffect::bounds() const {
    const auto layer = merger();
    if (!layer) return CGRectNull;
    if (const auto content = std::dynamic_pointer_cast<KivContentMerger>(layer); content && layer->isContentType())
        return content->contentBoundsInDocumentSpace();
    // Groups and adjustment layers take the whole document.
    if (layer->isLayersGroupType() || layer->isAdjustmentType()) {
        const auto document = image();
        if (!document) return CGRectNull;
        const CGSize size = document->size();
        return CGRectMake(0, 0, size.width, size.height);
    }
    return CGRectNull;
}

// Returns the point where the segment from p1 to p2 crosses the rectangle's border, taking the
// first edge in list order that it meets, or (0, 0) when it meets none. For the rectangle (0, 0)
// to (100, 100), p1 (250, 50) and p2 (50, 50), the right edge gives den -20000, along -10000 and
// across -15000, so the hit lies 0.75 of the way: (100, 50).
CGPoint KivGradientOverlayEffect::intersection(CGPoint p1, CGPoint p2, CGRect rect) {
    const double minX = CGRectGetMinX(rect), minY = CGRectGetMinY(rect);
    const double maxX = CGRectGetMaxX(rect), maxY = CGRectGetMaxY(rect);
    const CGPoint edges[4][2] = {{{minX, minY}, {maxX, minY}},
                                 {{maxX, minY}, {maxX, maxY}},
                                 {{maxX, maxY}, {minX, maxY}},
                                 {{minX, maxY}, {minX, minY}}};
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    for (const auto& edge : edges) {
        const double ex = edge[1].x - edge[0].x, ey = edge[1].y - edge[0].y;
        const double den = dx * ey - dy * ex;
        // Parallel lines and edges of zero length have no single crossing, and skipping them also
        // avoids a division by zero below.
        if (den == 0) continue;
        const double along = dx * (p1.y - edge[0].y) - dy * (p1.x - edge[0].x);
        const double across = (p1.y - edge[0].y) * ex - (p1.x - edge[0].x) * ey;
        // 0 ≤ along / den ≤ 1 and 0 ≤ across / den ≤ 1, tested without dividing.
        const bool inEdge = den > 0 ? along >= 0 && along <= den : along <= 0 && along >= den;
        const bool inSegment = den > 0 ? across >= 0 && across <= den : across <= 0 && across >= den;
        if (inEdge && inSegment) return CGPointMake(p1.x + dx * across / den, p1.y + dy * across / den);
    }
    return CGPointMake(0, 0);
}

std::pair<CGPoint, CGPoint> KivGradientOverlayEffect::gradientPoints(CGRect bounds, double angle, double scale, int shape) {
    if (CGRectIsNull(bounds)) return {CGPointMake(0, 0), CGPointMake(0, 0)};
    // Twice the longer side always lands outside the rectangle, as its corners are at most about
    // 0.71 of that side from the centre. The segment back to the centre therefore has to cross the
    // border.
    const double reach = 2.0 * double(float(std::max(bounds.size.width, bounds.size.height)));
    const CGPoint centre = CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds));
    const double ux = std::cos(angle), uy = std::sin(angle);
    const CGPoint ahead = intersection(CGPointMake(centre.x + reach * ux, centre.y + reach * uy), centre, bounds);
    const CGPoint behind = intersection(CGPointMake(centre.x - reach * ux, centre.y - reach * uy), centre, bounds);
    // A linear gradient runs from border to border, the other shapes from the centre outwards. For
    // bounds of 200 × 100 at the origin, angle 0 and scale 0.5, the border points (0, 50) and
    // (200, 50) shrink towards the centre: linear runs from (50, 50) to (150, 50), the others from
    // (100, 50) to (150, 50).
    const CGPoint start = shape == KivGradientShapeLinear ? behind : centre;
    return {CGPointMake(centre.x + (start.x - centre.x) * scale, centre.y + (start.y - centre.y) * scale),
            CGPointMake(centre.x + (ahead.x - centre.x) * scale, centre.y + (ahead.y - centre.y) * scale)};
}

void KivGradientOverlayEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    const auto& node = finalizeNode();
    const auto operation = node->operation();
    if (!operation) return;
    const auto& values = *properties();
    const int shape = values.integerForKey(kShape);
    const auto [point1, point2] =
        gradientPoints(bounds(), double(values.floatForKey(kAngle)), double(values.floatForKey(kScale)), shape);
    operation->setParameter(KivParameterValue(point1), QStringLiteral("point1"));
    operation->setParameter(KivParameterValue(point2), QStringLiteral("point2"));
    operation->setAuxStorage(gradientItem_ ? gradientItem_->storage() : nullptr);
    operation->setAuxFiltering(kLinearFiltering);
    operation->setParameter(KivParameterValue(shape), kShape);
    operation->setParameter(KivParameterValue(values.integerForKey(kRepeat)), kRepeat);
    operation->setParameter(KivParameterValue(values.boolForKey(kInvert)), kInvert);
    operation->setParameter(KivParameterValue(values.boolForKey(kDither)), kDither);
    // One seed for the effect's life: tiles drawn before and after a change agree.
    if (seedIndex_ < 0) seedIndex_ = int((seedSource() ? seedSource()() : ::random()) % 16);
    operation->setParameter(KivParameterValue(ditherSeed(seedIndex_)), QStringLiteral("ditherSeed"));
    // Without a document the operation keeps the size it was given before.
    if (const auto document = image()) {
        const CGSize size = document->size();
        operation->setParameter(KivParameterValue(size.width), QStringLiteral("imageWidth"));
        operation->setParameter(KivParameterValue(size.height), QStringLiteral("imageHeight"));
    }
    // A change to any of these values can alter every pixel of the gradient, so the whole node is
    // marked dirty.
    node->dirtyAll();
}

// Uneven scaling uses the smaller factor. The end points follow the layer's bounds anyway, and
// "scale" multiplies their distance from the centre.
void KivGradientOverlayEffect::resizeWithScale(double sx, double sy) { scaleProperty(kScale, std::min(sx, sy)); }

// Only the linear part matters here, since moving a layer does not turn its gradient.
void KivGradientOverlayEffect::transformWithLinearPart(double m00, double m10, double m01, double m11) {
    turnAngleProperty(kAngle, m00, m10, m01, m11);
}
