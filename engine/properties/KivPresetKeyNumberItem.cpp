/*
 * Keeps a row's number as a QVariant and converts it to a 32-bit integer on demand. Reading a
 * dictionary checks the number before it sets a field, while initWithKey stores whatever number it
 * is given, so intValue still needs its fallback of 0. Equality compares the stored numbers and
 * ignores key and name.
 */
#include "engine/properties/KivPresetKeyNumberItem.h"

#include <cmath>
#include <limits>
#include <optional>

const KivPresetItemClass& KivPresetKeyNumberItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivPresetKeyNumberItem"),
                                      [] { return make<KivPresetKeyNumberItem>(); }, &KivPresetItem::itemClass());
    return c;
}

std::shared_ptr<KivPresetKeyNumberItem> KivPresetKeyNumberItem::initWithKey(const QString& key, const QString& name,
                                                                           const QVariant& number) {
    auto item = make<KivPresetKeyNumberItem>();
    item->setUp(key, name, number);
    return item;
}

void KivPresetKeyNumberItem::setUp(const QString& key, const QString& name, const QVariant& number) {
    setKey(key);
    setName(name);
    setNumber(number);
}

namespace {

// The number as a 32-bit integer, when it is exactly one.
std::optional<qint32> exactInt32(const QVariant& number) {
    bool ok = false;
    const double value = number.toDouble(&ok);
    // Infinity equals its own truncation, so it needs the finite test; 2.5 fails because it
    // truncates to 2.
    if (!ok || !std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
    // The range is checked before the cast, because converting an out-of-range double to an
    // integer is undefined behaviour.
    if (value < double(std::numeric_limits<qint32>::min()) || value > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(value);
}

}  // namespace

void KivPresetKeyNumberItem::readDictionary(const QVariantMap& dictionary) {
    // A number that is not a 32-bit integer would read as another row (4294967295 as
    // the separator, 1e300 as 0): the row is not read at all.
    const std::optional<qint32> number = exactInt32(dictionary.value(QStringLiteral("number")));
    // A missing "number" gives an invalid QVariant, whose conversion fails, so that row is
    // rejected too; the string "12" converts and is stored as the integer 12.
    if (!number) {
        noteReadFailure();
        return;
    }
    setUp(dictionary.value(QStringLiteral("key")).toString(), dictionary.value(QStringLiteral("name")).toString(),
          *number);
}

qint32 KivPresetKeyNumberItem::intValue() const { return exactInt32(number_).value_or(0); }

QVariantMap KivPresetKeyNumberItem::dictionaryValue() {
    return {{QStringLiteral("key"), key_}, {QStringLiteral("name"), name()}, {QStringLiteral("number"), number_}};
}

std::shared_ptr<Copying> KivPresetKeyNumberItem::copy() const {
    auto copy = std::static_pointer_cast<KivPresetKeyNumberItem>(KivPresetItem::copy());
    copy->key_ = key_;
    copy->number_ = number_;
    return copy;
}

QString KivPresetKeyNumberItem::description() const {
    return QStringLiteral("%1 key:%2 name:%3 number:%4").arg(className(), key_, name(), number_.toString());
}

bool KivPresetKeyNumberItem::isEqual(const KivPresetItem& other) const {
    if (this == &other) return true;
    // The static cast below relies on this test.
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    const auto& row = static_cast<const KivPresetKeyNumberItem&>(other);
    // Rows without a number equal only themselves; an integer 3 equals a double 3.0.
    return row.number_.isValid() && number_.isValid() && row.number_.toDouble() == number_.toDouble();
}
