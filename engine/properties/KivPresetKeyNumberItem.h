#pragma once

#include "engine/properties/KivPresetItem.h"

#include <QVariant>

// One row of a fixed option list: a key, a display name and the number a
// property stores when the row is chosen; the number -1 marks a separator
// between sections. Its position number is its option number, and two rows of a
// list are equal when their numbers are.
class KivPresetKeyNumberItem : public KivPresetItem {
public:
    static std::shared_ptr<KivPresetKeyNumberItem> initWithKey(const QString& key, const QString& name,
                                                               const QVariant& number);
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // Exactly {"key", "name", "number"}.
    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;
    std::shared_ptr<Copying> copy() const override;
    QString description() const override;
    qint32 uniqId() const override { return intValue(); }
    bool isEqual(const KivPresetItem& other) const override;

    const QString& key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }
    const QVariant& number() const { return number_; }
    void setNumber(const QVariant& number) { number_ = number; }
    // The number as a 32-bit integer; 0 when it is none (rows read from files always are).
    qint32 intValue() const;
    bool isSeparator() const { return intValue() == -1; }

protected:
    KivPresetKeyNumberItem() = default;
    friend class KivPresetItem;
    // The rest of initWithKey on an item just initialised.
    void setUp(const QString& key, const QString& name, const QVariant& number);

private:
    QString key_;
    QVariant number_;
};
