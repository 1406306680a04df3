/*
 * Keeps a set of tone curves and packs their samples into one byte table, a row for each curve in
 * the order of the set. storage() builds the table on demand from the curves' flatSamples() and
 * holds on to it until invalidate() drops it. Change notifications reach presetItemChanged(),
 * which drops the table when the changed curve or point belongs to the set, so nothing is
 * recomputed until the next storage() call. The index of the active curve selects a curve for
 * editing and has no effect on the table.
 */
#include "engine/presets/KivCurveMultiPresetItem.h"

#include "engine/storage/KivStorage2.h"
#include "foundation/KivObserver.h"
#include "platform/Notification.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {
const QString kCurves = QStringLiteral("curves");
}  // namespace

const KivPresetItemClass& KivCurveMultiPresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivCurveMultiPresetItem"),
                                      [] { return make<KivCurveMultiPresetItem>(); }, &KivPresetItem::itemClass());
    return c;
}

// The call is qualified because virtual dispatch in a destructor stops at this class anyway.
KivCurveMultiPresetItem::~KivCurveMultiPresetItem() { KivCurveMultiPresetItem::cleanup(); }

void KivCurveMultiPresetItem::commonInit() {
    KivPresetItem::commonInit();
    presetItemDidChangeObserver_ = KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this,
                                                                    &KivCurveMultiPresetItem::presetItemChanged);
}

// Can run twice, once by an explicit call and again from the destructor; the second pass finds no
// observer left to release.
void KivCurveMultiPresetItem::cleanup() {
    if (presetItemDidChangeObserver_) {
        presetItemDidChangeObserver_->cleanup();
        presetItemDidChangeObserver_.reset();
    }
    invalidate();
    KivPresetItem::cleanup();
}

std::shared_ptr<KivCurveMultiPresetItem> KivCurveMultiPresetItem::initWithCurvesArray(std::vector<CurvePtr> curves) {
    auto set = make<KivCurveMultiPresetItem>();
    // Null entries go here, since the other methods dereference each curve without a test.
    std::erase(curves, nullptr);
    set->curves_ = std::move(curves);
    return set;
}

std::shared_ptr<KivCurveMultiPresetItem> KivCurveMultiPresetItem::defaultCurveMRGBA() {
    std::vector<CurvePtr> curves;
    for (int i = 0; i < 5; ++i) curves.push_back(KivCurvePresetItem::defaultCurve());
    return initWithCurvesArray(std::move(curves));
}

std::shared_ptr<KivCurveMultiPresetItem> KivCurveMultiPresetItem::initWithDictionary(const QVariantMap& dictionary) {
    return std::static_pointer_cast<KivCurveMultiPresetItem>(itemClass().instantiateWithDictionary(dictionary));
}

QVariantMap KivCurveMultiPresetItem::dictionaryValue() {
    QVariantMap dictionary = KivPresetItem::dictionaryValue();
    QVariantList curves;
    for (const CurvePtr& curve : curves_) curves.push_back(curve->dictionaryValue());
    dictionary.insert(kCurves, curves);
    return dictionary;
}

void KivCurveMultiPresetItem::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    curves_.clear();
    const QVariant stored = dictionary.value(kCurves);
    // A dictionary without the key gives an empty set and counts no loss; a value that is no list
    // counts one.
    if (stored.isValid() && stored.typeId() != QMetaType::QVariantList) noteReadLoss();
    for (const QVariant& entry : stored.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            noteReadLoss();
            continue;
        }
        const auto curve = KivCurvePresetItem::initWithDictionary(entry.toMap());
        if (!curve) {
            noteReadLoss();
            continue;
        }
        // What the curve itself lost while reading is added to the set's count, so a caller need
        // ask the set alone.
        noteReadLoss(curve->readLossCount());
        curves_.push_back(curve);
    }
    invalidate();
}

std::shared_ptr<Copying> KivCurveMultiPresetItem::copy() const {
    auto copy = std::static_pointer_cast<KivCurveMultiPresetItem>(KivPresetItem::copy());
    if (!copy) return nullptr;
    copy->activeCurveIndex_ = activeCurveIndex_;
    // The curves are copied one by one, so that moving a point in the copy leaves the original's
    // curves as they were.
    copy->curves_.clear();
    for (const CurvePtr& curve : curves_)
        copy->curves_.push_back(std::static_pointer_cast<KivCurvePresetItem>(curve->copy()));
    return copy;
}

KivCurveMultiPresetItem::CurvePtr KivCurveMultiPresetItem::activeCurve() const {
    // The sign is tested before the cast, because -1 as a size_t would be a huge index.
    return activeCurveIndex_ >= 0 && std::size_t(activeCurveIndex_) < curves_.size()
               ? curves_[std::size_t(activeCurveIndex_)]
               : nullptr;
}

std::vector<KivCurveMultiPresetItem::CurvePtr> KivCurveMultiPresetItem::inactiveCurves() const {
    std::vector<CurvePtr> others;
    for (std::size_t i = 0; i < curves_.size(); ++i)
        if (int(i) != activeCurveIndex_) others.push_back(curves_[i]);
    return others;
}

bool KivCurveMultiPresetItem::containsCurve(const KivCurvePresetItem& curve) const {
    return std::any_of(curves_.begin(), curves_.end(), [&](const CurvePtr& c) { return c.get() == &curve; });
}

bool KivCurveMultiPresetItem::containsCurvePoint(const KivCurvePointPresetItem& point) const {
    return std::any_of(curves_.begin(), curves_.end(), [&](const CurvePtr& c) { return c->containsCurvePoint(point); });
}

// Gives null for an empty set or when the table cannot be made or filled. A failure is not
// remembered, so the next call tries again.
std::shared_ptr<KivStorage2> KivCurveMultiPresetItem::storage() {
    if (storage_) return storage_;
    const int rows = int(curves_.size());
    if (rows == 0) return nullptr;
    auto table = KivStorage2::initWithSize(CGSizeMake(256, rows), std::nullopt, 1);
    if (!table) return nullptr;
    table->setName(QStringLiteral("Curve"));
    table->allocRAM();
    // Rows follow the table's own stride: row 2 starts at byte 2 × stride, and bytes past a row's
    // 256 samples stay 0.
    const auto stride = std::size_t(table->bytesPerRow());
    std::vector<uint8_t> bytes(stride * std::size_t(rows), 0);
    for (int r = 0; r < rows; ++r) {
        const auto& samples = curves_[std::size_t(r)]->flatSamples();
        // Samples lie in 0–1 and are rounded, not cut: 0.5 gives 127.5 and is stored as 128.
        for (std::size_t j = 0; j < samples.size(); ++j)
            bytes[std::size_t(r) * stride + j] = uint8_t(std::lround(double(samples[j]) * 255.0));
    }
    if (!table->replaceRowsWith(0, rows, bytes.data())) {
        table->cleanup();
        return nullptr;
    }
    storage_ = table;
    return storage_;
}

void KivCurveMultiPresetItem::invalidate() {
    // Whoever still holds the old table (an operation between two passes) keeps
    // a valid one; it goes with its last holder.
    storage_.reset();
}

// A curve is matched by identity but a point by equality, so a point of some other curve at the
// same coordinates also drops the table. That costs one rebuild and changes no result.
void KivCurveMultiPresetItem::presetItemChanged(const Notification& notification) {
    const auto item = notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    if (const auto curve = std::dynamic_pointer_cast<KivCurvePresetItem>(item); curve && containsCurve(*curve))
        invalidate();
    else if (const auto point = std::dynamic_pointer_cast<KivCurvePointPresetItem>(item);
             point && containsCurvePoint(*point))
        invalidate();
}

void KivCurveMultiPresetItem::propertyChanged(const std::optional<QString>& key) {
    // Dropped before the base class handles the change, so that code it runs which asks for
    // storage() gets a new table.
    invalidate();
    KivPresetItem::propertyChanged(key);
}

QString KivCurveMultiPresetItem::description() const {
    QString text = QStringLiteral("Curve RGBA: \n");
    for (const CurvePtr& curve : curves_) text += curve->description() + QStringLiteral(" \n");
    return text;
}
