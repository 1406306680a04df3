#include "engine/properties/KivPresetKeyNumberItem.h"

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

void KivPresetKeyNumberItem::readDictionary(const QVariantMap& dictionary) {
    setUp(dictionary.value(QStringLiteral("key")).toString(), dictionary.value(QStringLiteral("name")).toString(),
          dictionary.value(QStringLiteral("number")));
}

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
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    const auto& row = static_cast<const KivPresetKeyNumberItem&>(other);
    return row.number_.isValid() && number_.isValid() && row.number_.toDouble() == number_.toDouble();
}
