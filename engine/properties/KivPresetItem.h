#pragma once

#include "engine/properties/KivObjectAccessors.h"
#include "engine/properties/KivPresetItemClass.h"
#include "engine/properties/KivPropertiesDelegate.h"

#include "platform/CGSize.h"
#include "platform/Copying.h"

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class KivProperties;
class KivProperty;

// Everything that can be kept in a preset group: a named property set (the item
// is its delegate) with a run-time identity unique in the process, a position
// number its group assigns, and, for kinds that store one, a globally unique
// identifier kept in the file. It reads and writes itself as one object of a
// group file, copies itself, caches thumbnails and announces every change of a
// property or of a named object with "KivPresetItemDidChange".
//
// Items are made through their class object (`itemClass()`, `make<T>()`), never
// with a bare constructor: initialisation calls the subclass's hooks.
class KivPresetItem : public KivPropertiesDelegate, public Copying, public std::enable_shared_from_this<KivPresetItem> {
public:
    // Posted on the default centre; the notification's object is a dictionary
    // {"change": 0 property / 1 named object, "key": the key or object name,
    //  "presetItem": the item, "properties": its property set}.
    static const QString DidChangeNotification;  // "KivPresetItemDidChange"
    enum Change { PropertyChange = 0, ObjectChange = 1 };

    ~KivPresetItem() override = default;

    // Construction ------------------------------------------------------------------
    static std::shared_ptr<KivPresetItem> init();
    static std::shared_ptr<KivPresetItem> initWithDictionary(const QVariantMap& dictionary);
    // A new item of class T with its defaults.
    template <class T>
    static std::shared_ptr<T> make() {
        std::shared_ptr<T> item(new T());
        static_cast<KivPresetItem&>(*item).commonInit();
        return item;
    }

    // The class object of this class, and of the item's own class (every item
    // class overrides `presetClass` to return its `itemClass()`).
    static const KivPresetItemClass& itemClass();
    // "iosKeyboardUnit": the unit a numeric keyboard enters lengths in (0 px … 4 pt); not saved.
    static std::shared_ptr<KivProperty> keyboardUnitProperty();
    virtual const KivPresetItemClass& presetClass() const { return itemClass(); }

    // The stored form ----------------------------------------------------------------
    // {"name", "properties", and "type" / "identifier" where the kind has them};
    // an item without a name is named "Untitled" first.
    virtual QVariantMap dictionaryValue();
    // Reads the rest of one stored item into an item just initialised (the work
    // of initWithDictionary after init); subclasses read their own keys and note
    // what they could not read.
    virtual void readDictionary(const QVariantMap& dictionary);
    // Entries the reading left at their values because they could not be read.
    int readLossCount() const { return readLossCount_; }
    // Whether the reading found the item unusable: the class's reader then gives no item.
    bool readFailed() const { return readFailed_; }

    // A new item of the same class with a fresh identity and the same name,
    // enabled flag and property values.
    std::shared_ptr<Copying> copy() const override;
    std::shared_ptr<KivPresetItem> copyItem() const;

    // Kind ----------------------------------------------------------------------------
    // The kind number; the base has none and throws std::logic_error("type: in <class>").
    virtual qint64 type() const;
    // The kind name written to a file; none in the base.
    virtual std::optional<QString> typeName() const { return std::nullopt; }
    virtual bool storeIdentifierInFile() const { return false; }
    virtual bool isEqual(const KivPresetItem& other) const { return this == &other; }
    virtual QString description() const;
    QString className() const { return presetClass().name(); }

    // Lifetime hooks --------------------------------------------------------------------
    virtual void cleanup() {}
    virtual quint64 estimatedMemoryConsumption() const { return 1024; }

    // Identity --------------------------------------------------------------------------
    qint64 identifier() const { return identifier_; }
    void setIdentifier(qint64 identifier) { identifier_ = identifier; }
    // The position in the group; option items answer their number instead.
    virtual qint32 uniqId() const { return uniqId_; }
    void setUniqId(qint32 uniqId) { uniqId_ = uniqId; }
    const QString& storedIdentifier() const { return storedIdentifier_; }
    void setStoredIdentifier(const QString& identifier) { storedIdentifier_ = identifier; }
    // Makes the next item's run-time identity 1000 again; for tests.
    static void resetIdentifierCounter();

    // Name ------------------------------------------------------------------------------
    const QString& name() const { return name_; }
    // Renames and reports the change of "name" (nothing when the name is the same).
    void setName(const QString& name);
    // Renames without a report.
    void setNameQuiet(const QString& name) { name_ = name; }
    // Cleans a name read from an Adobe preset file: resolves a "$$$/" localisation
    // reference to its text and drops NUL characters.
    static QString fixPhotoshopName(const QString& name);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::shared_ptr<KivProperties>& properties() const { return properties_; }

    // Thumbnails --------------------------------------------------------------------------
    // Kinds that show another item's thumbnail override it.
    virtual QImage thumbnail();
    QImage bigThumbnail();
    CGSize thumbnailSize() const { return thumbnailSize_; }
    CGSize bigThumbnailSize() const { return bigThumbnailSize_; }
    virtual void setThumbnailSize(CGSize size);
    void setBigThumbnailSize(CGSize size);
    // Drops each thumbnail that is held.
    void invalidateThumbnails();
    void invalidateThumbnail();
    // Kinds that keep big thumbnails elsewhere too drop those as well.
    virtual void invalidateBigThumbnail();
    bool hasCachedThumbnail() const { return thumbnail_.has_value(); }
    bool hasCachedBigThumbnail() const { return bigThumbnail_.has_value(); }
    // Renders a thumbnail; kinds that show nothing return a null image (the base).
    virtual QImage thumbnailWithSize(CGSize size);
    virtual QImage bigThumbnailWithSize(CGSize size);

    // Change flags ----------------------------------------------------------------------------
    bool propertyChangedFlag() const { return propertyChanged_; }
    bool objectChangedFlag() const { return objectChanged_; }
    // Kinds that hold other items add those items' changes.
    virtual bool changedAfterLastLoadOrSave() const { return propertyChanged_ || objectChanged_; }
    virtual void resetChangedAfterLastLoadOrSave() { propertyChanged_ = objectChanged_ = false; }

    // Change reports ----------------------------------------------------------------------------
    void propertyChanged(const std::optional<QString>& key) override;
    // A named object (the name, a stamp, a colour ...) changed.
    virtual void objectChanged(const QString& name);
    const KivObjectAccessors* objectAccessors() const override { return &accessors_; }

protected:
    KivPresetItem() = default;
    // Defaults, the run-time identity and the property set; called once, right
    // after construction.
    virtual void commonInit();
    // Declares the properties and named objects; subclasses call the base first.
    virtual void buildProperties();
    // The accessors by which the property set reaches the item's named objects.
    KivObjectAccessors& accessors() { return accessors_; }
    void noteReadLoss(int count = 1) { readLossCount_ += count; }
    void noteReadFailure() { readFailed_ = true; }

private:
    void reportChange(Change change, const QString& key);

    std::optional<QImage> thumbnail_;
    std::optional<QImage> bigThumbnail_;
    bool propertyChanged_ = false;
    bool objectChanged_ = false;
    bool enabled_ = false;
    bool readFailed_ = false;
    int readLossCount_ = 0;
    qint32 uniqId_ = 0;
    qint64 identifier_ = 0;
    QString storedIdentifier_;
    QString name_;
    std::shared_ptr<KivProperties> properties_;
    CGSize thumbnailSize_;
    CGSize bigThumbnailSize_;
    KivObjectAccessors accessors_;
};

Q_DECLARE_METATYPE(std::shared_ptr<KivPresetItem>)
Q_DECLARE_METATYPE(std::shared_ptr<KivProperties>)
