/*
 * Supplies the stamp library's groups, its built-in content and its two ways of taking in
 * pictures. Building the default group turns bundle pictures into items of an empty group, which
 * is saved and then released. File import accepts the library's own extension and hands the
 * reading to KivOwnGroupFileImport. Pasting runs from the clipboard dictionary through a temporary
 * storage to an item that joins the current group and is selected. The virtual hooks for picture
 * names, the name word and item making let a derived library reuse these paths.
 */
#include "engine/presets/KivImagesPresetContainer.h"

#include "engine/document/KivImage3.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/presets/KivBundleImageNames.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/presets/KivBundleImages.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivImagesPresetGroup.h"
#include "engine/presets/KivOwnGroupFileImport.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"

#include <QFileInfo>

namespace {

// In pixels, tested with "greater than" on each side separately: 4000 × 4000 passes and 4001 × 10
// does not.
constexpr double kMaxPastedSide = 4000;

// The storage of the clipboard's image dictionary ({"type", "data"}); none when it holds no usable image.
std::shared_ptr<KivStorage2> storageOfClipboardImage(const QVariantMap& dictionary) {
    const QString type = dictionary.value(QStringLiteral("type")).toString();
    const QVariant data = dictionary.value(QStringLiteral("data"));
    // Bitmap bytes go straight to a storage; the other types are decoded to a QImage first.
    if (type == QLatin1String("bmp")) return initWithBMPData(data.toByteArray());
    QImage image;
    // Only local files load: toLocalFile gives an empty path for other URLs, the image stays null
    // and the function returns none.
    if (type == QLatin1String("url")) image = QImage(data.toUrl().toLocalFile());
    else if (data.canConvert<QImage>() && data.typeId() == QMetaType::QImage) image = data.value<QImage>();
    else image = QImage::fromData(data.toByteArray());
    return image.isNull() ? nullptr : KivStorage2::initWithOSImage(image);
}

}  // namespace

void KivImagesPresetContainer::registerStampAndPatternLibraries() {
    KivImagePresetItem::registerClass();
    KivPatternPresetItem::registerClass();
    KivPresetManager::registerContainerFactory(QStringLiteral("imagesContainer"),
                                               [] { return std::make_shared<KivImagesPresetContainer>(); });
    KivPresetManager::registerContainerFactory(QStringLiteral("patternsContainer"),
                                               [] { return std::make_shared<KivPatternsPresetContainer>(); });
    KivBrushesPresetContainer::registerBrushesLibrary();
}

KivImagesPresetContainer::KivImagesPresetContainer()
    : KivImagesPresetContainer(Description{QStringLiteral("KivImagesPresetContainer"), QStringLiteral("Images"),
                                           QStringLiteral("morvessan_images"), QStringLiteral("KivImagePresetItem"),
                                           {QStringLiteral("morvessan_images")}}) {}

KivImagesPresetContainer::KivImagesPresetContainer(Description description)
    : KivLibraryPresetContainer(std::move(description)) {}

std::shared_ptr<KivPresetGroup> KivImagesPresetContainer::groupWithURL(const QUrl& url) const {
    // The group class matters as well as the item class: KivImagesPresetGroup turns on the saving
    // that stores each distinct picture once.
    return KivPresetGroup::initWithURL<KivImagesPresetGroup>(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivImagesPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivImagesPresetGroup>(url, itemClass());
}

std::optional<QStringList> KivImagesPresetContainer::importDocumentTypes() const {
    return QStringList{QStringLiteral("org.morvessan.morvessan.images")};
}

std::vector<std::string_view> KivImagesPresetContainer::defaultImageNames() const {
    return {KivBundleImageNames::Stamps.begin(), KivBundleImageNames::Stamps.end()};
}

std::shared_ptr<KivImagePresetItem> KivImagesPresetContainer::itemWithOSImage(const QImage& image) const {
    return KivImagePresetItem::imageWithOSImage(image);
}

void KivImagesPresetContainer::createDefaultGroupAtURL(const QUrl& url) {
    const auto group = emptyGroupWithURL(url);
    for (const std::string_view picture : defaultImageNames()) {
        // A string_view need not end in a zero byte, so the length is passed along.
        const QString file = QString::fromLatin1(picture.data(), qsizetype(picture.size()));
        const QImage image = KivBundleImages::imageNamed(file);
        // A picture that is absent or gives no item is logged and skipped, so the rest of the
        // group is still built.
        const auto item = image.isNull() ? nullptr : itemWithOSImage(image);
        if (!item) {
            qWarning("The bundle picture %s is missing.", qPrintable(file));
            continue;
        }
        QString name = file;
        name.remove(QStringLiteral(".png"));
        // Every occurrence of the word goes, with case respected: "Stamp12.png" becomes "12".
        name.remove(defaultNameWord());
        item->setName(name);
        group->addItem(item);
    }
    // Saving needs the items' pixels, so the group is cleaned up only afterwards.
    saveNewGroup(*group);
    group->cleanup();
}

void KivImagesPresetContainer::importOwnFileWithURL(const QUrl& url, bool append, Completion completion) {
    KivOwnGroupFileImport::importWithURL(*this, url, append, std::move(completion));
}

void KivImagesPresetContainer::importWithURL(const QUrl& url, bool append, Completion completion) {
    // Only the part after the last dot counts, and the file's letter case is ignored.
    if (QFileInfo(url.fileName()).suffix().toLower() == fileExtension()) {
        importOwnFileWithURL(url, append, std::move(completion));
        return;
    }
    if (completion) completion(Error());
}

std::shared_ptr<KivImagePresetItem> KivImagesPresetContainer::pasteImageFromClipboard() {
    // A picture too large is refused before it is decoded.
    const CGSize announced = KivImage3::clipoardImageSize();
    if (announced.width > kMaxPastedSide || announced.height > kMaxPastedSide) return nullptr;
    const QVariantMap dictionary = KivImage3::clipoardImageDict();
    if (dictionary.isEmpty() || !dictionary.contains(QStringLiteral("data"))) return nullptr;
    const auto storage = storageOfClipboardImage(dictionary);
    if (!storage) return nullptr;
    // The size is tested again on the decoded picture, since the first test relied on what the
    // clipboard announced.
    if (storage->size().width > kMaxPastedSide || storage->size().height > kMaxPastedSide) {
        storage->cleanup();
        return nullptr;
    }
    const auto item = pastedImagePresetFromStorage(*storage);
    // The item holds its own copy of the pixels, so the temporary storage is released whether or
    // not an item was made.
    storage->cleanup();
    if (!item) return nullptr;
    const auto group = currentGroup();
    // Without a current group the new item is dropped, and its destruction releases its storage.
    if (!group) return nullptr;
    group->addItem(item);
    group->selectItem(item);
    return item;
}

std::shared_ptr<KivImagePresetItem> KivImagesPresetContainer::pastedImagePresetFromStorage(KivStorage2& storage) {
    // The conversion happens in place, so the caller's storage is changed too; the item then
    // copies the converted pixels.
    convertToFormat(storage, KivPixelFormat::OneComponent8);
    return KivImagePresetItem::initWithStorage(storage);
}
