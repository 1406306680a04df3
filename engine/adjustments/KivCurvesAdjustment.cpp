/*
 * Applies five editable tone curves to an image, on the GPU through a lookup table and on the CPU
 * through a byte copy of it. The curve set curveMulti_ is the shared state: it is replaced through
 * setCurveMulti(), read and repaired by initFromDictionary(), and its curves may also be edited in
 * place, which presetItemChanged() notices. updateOperationsParameters() turns the set into table_
 * and hands the set's storage to the operation, so it must run before adjustRow(), which reads
 * only table_.
 */
#include "engine/adjustments/KivCurvesAdjustment.h"

#include "engine/adjustments/KivCurvesOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/presets/KivCurveMultiPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/KivObserver.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kCurves = QStringLiteral("curves");
const QString kCurveMulti = QStringLiteral("curveMulti");
const QString kDefaultCurveMulti = QStringLiteral("defaultCurveMulti");
const QString kChannel = QStringLiteral("channel");
// Row order everywhere is master, red, green, blue, alpha; table_ has the same five rows.
constexpr std::size_t kCurveCount = 5;

}  // namespace

const QString KivCurvesAdjustment::ObjectDidChangeNotification = QStringLiteral("KivAdjustmentObjectDidChangeNotification");

KivCurvesAdjustment::~KivCurvesAdjustment() {
    // The observer was given this object as its target, so it is shut down here too, in case
    // cleanup() was not called first.
    if (presetItemObserver_) presetItemObserver_->cleanup();
}

void KivCurvesAdjustment::commonInit() {
    KivAdjustment2::commonInit();
    presetItemObserver_ = KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this,
                                                           &KivCurvesAdjustment::presetItemChanged);
}

void KivCurvesAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    accessors_.addObject(
        kCurveMulti, [this]() -> std::shared_ptr<Copying> { return curveMulti_; },
        [this](const std::shared_ptr<Copying>& object) {
            if (auto set = std::dynamic_pointer_cast<KivCurveMultiPresetItem>(object)) setCurveMulti(std::move(set));
        });
    // No setter is given, so the default set can be read through the accessors but not replaced.
    accessors_.addObject(
        kDefaultCurveMulti, [this]() -> std::shared_ptr<Copying> { return defaultCurveMulti_; }, nullptr);
    properties()->addObjectNamed(kCurveMulti, kDefaultCurveMulti, false);
    defaultCurveMulti_ = KivCurveMultiPresetItem::defaultCurveMRGBA();
    customizeCurveMulti(*defaultCurveMulti_);
    // A second, separate set: editing the working curves must not alter the default that a reset
    // copies.
    curveMulti_ = KivCurveMultiPresetItem::defaultCurveMRGBA();
    customizeCurveMulti(*curveMulti_);
    // Only the quick form offers channel 5, alpha, because a layer leaves alpha alone.
    const auto channel = makeProperty(QStringLiteral("Channel"), 1, isQuickAdjustment() ? 5 : 4, 1);
    if (const auto manager = KivPresetManager::sharedInstance())
        channel->setDataObj(manager->rgbaChannelsPresetContainer());
    properties()->addProperty(channel, kChannel);
}

void KivCurvesAdjustment::customizeCurveMulti(KivCurveMultiPresetItem& set) {
    set.setActiveCurveIndex(0);
    const Color active[] = {Color::whiteColor(), Color::colorWithRed(1, 0, 0, 1), Color::colorWithRed(0, 1, 0, 1),
                            Color::colorWithRed(0, 0, 1, 1), Color::colorWithWhite(0.8, 1)};
    const Color inactive[] = {Color::colorWithWhite(0.25, 1), Color::colorWithRed(0.25, 0, 0, 1),
                              Color::colorWithRed(0, 0.25, 0, 1), Color::colorWithRed(0, 0, 0.25, 1),
                              Color::colorWithWhite(0.2, 1)};
    // Stops at the shorter of the two, so a set with fewer curves is coloured as far as it goes
    // and surplus curves are left as they are.
    for (std::size_t i = 0; i < std::min(set.curves().size(), kCurveCount); ++i) {
        set.curves()[i]->setActiveColor(active[i]);
        set.curves()[i]->setInactiveColor(inactive[i]);
    }
}

void KivCurvesAdjustment::setCurveMulti(CurveSetPtr set) {
    // A null set is ignored, so the set in use cannot be cleared this way.
    if (!set || set == curveMulti_) return;
    curveMulti_ = std::move(set);
    // Posted after the assignment, so a receiver that asks for curveMulti() gets the new set.
    NotificationCenter::defaultCenter()->postNotificationName(ObjectDidChangeNotification, this,
                                                               {{QStringLiteral("name"), kCurveMulti}});
    refresh();
}

void KivCurvesAdjustment::initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) {
    KivAdjustment2::initFromDictionary(dictionary, image);
    readLossCount_ = 0;
    CurveSetPtr read;
    const QVariant stored = dictionary.value(kCurves);
    if (stored.typeId() == QMetaType::QVariantMap) read = KivCurveMultiPresetItem::initWithDictionary(stored.toMap());
    // A value that is there but is no readable set counts as one loss; a dictionary without the
    // key counts as none.
    if (stored.isValid() && !read) ++readLossCount_;
    if (read) readLossCount_ += read->readLossCount();
    // Always five curves of ordered points: missing or empty ones are identities, extra ones dropped.
    std::vector<KivCurveMultiPresetItem::CurvePtr> curves;
    if (read) curves = read->curves();
    // Filled-in curves count as losses only if a set was read. Otherwise an absent entry would
    // report five losses, and an unreadable one six instead of one.
    const bool counted = read != nullptr;
    if (curves.size() > kCurveCount) {
        readLossCount_ += int(curves.size() - kCurveCount);
        curves.resize(kCurveCount);
    }
    for (auto& curve : curves) {
        // An empty curve becomes an identity before the sorting below. A stored set of three
        // curves, one of them empty, adds 1 here and 2 in the padding loop, 3 in all.
        if (curve->points().empty()) {
            curve = KivCurvePresetItem::defaultCurve();
            ++readLossCount_;
            continue;
        }
        const auto sorted = KivCurvePresetItem::sortedPoints(curve->points());
        // Only a curve whose points change is rebuilt and counted; one already in order keeps its
        // object.
        if (sorted != curve->points()) {
            curve = KivCurvePresetItem::initWithPointsArray(sorted);
            ++readLossCount_;
        }
    }
    while (curves.size() < kCurveCount) {
        curves.push_back(KivCurvePresetItem::defaultCurve());
        if (counted) ++readLossCount_;
    }
    // The set is swapped directly, not through setCurveMulti(), so reading posts no notification
    // and calls no refresh() here. The set made by buildProperties() is cleaned up before it is
    // dropped.
    if (curveMulti_) curveMulti_->cleanup();
    curveMulti_ = KivCurveMultiPresetItem::initWithCurvesArray(std::move(curves));
    customizeCurveMulti(*curveMulti_);
}

QVariantMap KivCurvesAdjustment::dictionaryValue() {
    QVariantMap dictionary = KivAdjustment2::dictionaryValue();
    if (curveMulti_) dictionary.insert(kCurves, curveMulti_->dictionaryValue());
    return dictionary;
}

KivMerger::MergerPtr KivCurvesAdjustment::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    const MergerPtr copy = KivAdjustment2::copyWithImage(image);
    const auto curves = std::dynamic_pointer_cast<KivCurvesAdjustment>(copy);
    // The copy gets its own curves, so editing one adjustment leaves the other unchanged. With a
    // null set it keeps what the base copy gave it.
    if (curves && curveMulti_)
        curves->curveMulti_ = std::static_pointer_cast<KivCurveMultiPresetItem>(curveMulti_->copy());
    return copy;
}

void KivCurvesAdjustment::cleanup() {
    KivAdjustment2::cleanup();
    if (presetItemObserver_) presetItemObserver_->cleanup();
    for (const CurveSetPtr& set : {curveMulti_, defaultCurveMulti_})
        if (set) set->cleanup();
}

std::shared_ptr<KivOperation2> KivCurvesAdjustment::createAdjustmentOperation() const {
    return KivCurvesOperation::createOperation();
}

void KivCurvesAdjustment::updateOperationsParameters() {
    if (curveMulti_) {
        // Rows without a curve in the set keep their earlier bytes. flatSamples() has to give no
        // more than 256 values, the width of a row.
        for (std::size_t r = 0; r < std::min(curveMulti_->curves().size(), kCurveCount); ++r) {
            const auto& samples = curveMulti_->curves()[r]->flatSamples();
            for (std::size_t j = 0; j < samples.size(); ++j)
                table_[r][j] = uint8_t(std::lround(double(samples[j]) * 255.0));
        }
    }
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        // From the adjustment's own form: an adjustment layer never touches alpha.
        operation->setParameter(KivParameterValue(isQuickAdjustment()), QStringLiteral("processAlpha"));
        // The GPU reads the set's own storage while the CPU reads table_. Both are taken from the
        // same set in this call, which keeps them in step.
        operation->setAuxStorage(curveMulti_ ? curveMulti_->storage() : nullptr);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivCurvesAdjustment::resetAdjustments() {
    if (defaultCurveMulti_) {
        // The default is copied again at each reset, so later edits go to the copy and the next
        // reset still starts from the untouched default.
        auto set = std::static_pointer_cast<KivCurveMultiPresetItem>(defaultCurveMulti_->copy());
        customizeCurveMulti(*set);
        setCurveMulti(std::move(set));
    }
    properties()->resetValueToDefaultForKey(kChannel, false);
    refresh();
}

void KivCurvesAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    const bool alpha = isQuickAdjustment();
    for (std::size_t i = 0; i < count * 4; i += 4) {
        // The inner lookup is the channel's own curve, the outer one the master: if red maps 100
        // to 120 and master maps 120 to 150, a red byte of 100 becomes 150.
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = table_[0][table_[c + 1][rgba[i + c]]];
        // Fully transparent pixels stay so, even if the alpha curve lifts its zero point.
        if (alpha && rgba[i + 3] > 0) rgba[i + 3] = table_[4][rgba[i + 3]];
    }
}

void KivCurvesAdjustment::presetItemChanged(const Notification& notification) {
    const auto item = notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    const auto curve = std::dynamic_pointer_cast<KivCurvePresetItem>(item);
    // Preset items of other kinds, and curves outside the set in use, are ignored, so editing them
    // does not refresh this adjustment.
    if (curve && curveMulti_ && curveMulti_->containsCurve(*curve)) refresh();
}
