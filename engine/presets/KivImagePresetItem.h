#pragma once

#include "engine/brush/KivStampImageItem.h"
#include "engine/properties/KivPresetItem.h"

#include "platform/CGSize.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

class KivStorage2;

// A preset item holding one picture: a stamp of the stamp library, the tip of an
// imported brush, or (as KivPatternPresetItem) the tile of a pattern. The item
// owns its storage from its making until `cleanup`, which its destruction runs.
//
// Stored form: {"name", "properties": {}, "image": the storage's dictionary,
// "image_md5": its content key}. Within the storage manager's saving phase a
// picture is written in full only by the first item of the file that has it;
// within the loading phase an item with only the key copies the picture an
// earlier item of the file carried.
class KivImagePresetItem : public KivPresetItem, public KivStampImageItem {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    ~KivImagePresetItem() override;

    // Makers ------------------------------------------------------------------------
    // A format-1 storage for a one-component picture, format 5 for every other.
    static std::shared_ptr<KivImagePresetItem> imageWithOSImage(const QImage& image);
    // A copy of the storage, which stays the caller's.
    static std::shared_ptr<KivImagePresetItem> initWithStorage(KivStorage2& storage);
    // Pixels of the source format, scaled down when a side reaches 4000.
    static std::shared_ptr<KivImagePresetItem> initWithRawBytes(const uint8_t* bytes, int64_t srcFormat, CGSize size,
                                                                int32_t bytesPerRow);
    // An item from one pattern record of a PAT file; none when the record cannot be read.
    static std::shared_ptr<KivImagePresetItem> initWithDictPAT(const QVariantMap& record);

    // PAT records ---------------------------------------------------------------------
    // The pixels of one record ("colorModel" 1, 3 or 4, "bitsPerComponent" 8 or
    // 16, "bytesPerRow", "width", "height", "containsAlpha", "forBrush") from
    // `data`, or from the file at "channelsDataPath" when `data` is null. None
    // when any of them is unusable: a row shorter than its pixels (16-bit rows
    // must also be of whole samples), a side beyond the storage manager's limits,
    // or data shorter than its rows.
    static std::shared_ptr<KivStorage2> storageFromDictPAT(const QVariantMap& record, const QByteArray* data);
    // The file's bytes; none for a missing or unreadable file.
    static std::optional<QByteArray> readPATDataFromPath(const QString& path);
    // Big-endian 16-bit samples to bytes: the low eight bits of (v × 255) >> 15,
    // so that 0 … 32768 span 0 … 255.
    static QByteArray getBytesFrom16BitPATData(const QByteArray& data);

    // Stored form -----------------------------------------------------------------------
    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;

    // Views -------------------------------------------------------------------------------
    const std::shared_ptr<KivStorage2>& storage() const { return storage_; }
    // A new image item (also for a pattern) of the same name on an inverted copy of the pixels.
    std::shared_ptr<KivImagePresetItem> invertedCopy() const;
    // The picture resized to the size with nearest sampling.
    QImage imageWithSize(CGSize size) const;
    QImage thumbnailWithSize(CGSize size) override;
    // The picture reduced by halves for drawing at `scale`: the item's own storage
    // (mipmap scale 1) from 1 up, else a new storage of the first halving whose
    // factor lies below the scale (its mipmap scale), owned by the caller.
    std::shared_ptr<KivStorage2> mipmapStorageForScale(float scale) const;

    qint64 type() const override { return 1; }
    std::shared_ptr<Copying> copy() const override;
    quint64 estimatedMemoryConsumption() const override;
    QString description() const override;
    void cleanup() override;

    // KivStampImageItem ---------------------------------------------------------------
    std::shared_ptr<KivStorage2> imageStorage() const override { return storage_; }
    bool fixed() const override { return fixed_; }
    void setFixed(bool fixed) override { fixed_ = fixed; }
    QString imageName() const override { return name(); }
    void setImageName(const QString& name) override { setName(name); }
    QVariantMap imageDictionaryValue() override { return dictionaryValue(); }
    std::shared_ptr<KivStampImageItem> imageItemWithStorage(KivStorage2& storage) const override;
    std::shared_ptr<KivStampImageItem> copyImageItem() const override;

    // Gives the stamp tips their maker of image items (stored form, platform
    // image, the default tip) and registers the class; the program calls it once.
    static void registerClass();

protected:
    friend class KivPresetItem;
    KivImagePresetItem() = default;

    // A new item of class T owning the storage; none without a storage.
    template <class T>
    static std::shared_ptr<T> itemWithStorage(std::shared_ptr<KivStorage2> storage) {
        if (!storage) return nullptr;
        auto item = make<T>();
        item->adoptStorage(std::move(storage));
        return item;
    }
    // A new item of class T from a PAT record: its pixels from the storage
    // manager's temporary storage named by "tempName", else from the record; its
    // name the record's, cleaned, set without a report.
    template <class T>
    static std::shared_ptr<T> itemWithDictPAT(const QVariantMap& record) {
        auto item = itemWithStorage<T>(storageForPATRecord(record));
        if (item) item->takeNameFromPATRecord(record);
        return item;
    }
    static std::shared_ptr<KivStorage2> storageForPATRecord(const QVariantMap& record);
    void takeNameFromPATRecord(const QVariantMap& record);
    // Takes the storage as the item's own, named "ImagePresetItem".
    void adoptStorage(std::shared_ptr<KivStorage2> storage);
    void cleanupStorage();
    // Whether a picture larger than its thumbnail shows its top-left corner at
    // one pixel per screen pixel rather than the whole picture reduced.
    virtual bool thumbnailShowsCorner() const { return false; }
    // The base copy with a copy of the pixels (keeping their name) and the fixed flag.
    void copyImageInto(KivImagePresetItem& copy) const;

private:
    std::shared_ptr<KivStorage2> storage_;
    bool fixed_ = false;
};
