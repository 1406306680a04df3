#pragma once

#include "engine/properties/KivLibraryPresetContainer.h"

#include <memory>
#include <string_view>
#include <vector>

class KivImagePresetItem;
class KivStorage2;

// The stamp library ("Images"): the pictures image brush tips draw with. Its
// built-in group holds the bundle's 82 stamp pictures; an image pasted from the
// clipboard becomes a one-component stamp. Files of its own extension
// ("morvessan_images") are its only import.
class KivImagesPresetContainer : public KivLibraryPresetContainer {
public:
    KivImagesPresetContainer();

    // Registers the image and pattern item classes (which gives tools and
    // brushes real patterns and image tips) and installs the stamp, pattern and
    // brush libraries in the preset manager; the program calls it once at start.
    static void registerStampAndPatternLibraries();

    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString itemName() const override { return QStringLiteral("Stamp"); }
    qint64 preferredViewMode() const override { return 1; }
    bool canBeSlow() const override { return true; }
    std::optional<QStringList> importDocumentTypes() const override;

    // Writes the built-in group: one item per bundle picture of the list, in
    // order, named after the picture less ".png" and the library's word.
    void createDefaultGroupAtURL(const QUrl& url) override;
    // A file of the library's own extension is read as a group file (inside the
    // storage manager's loading scope, so that entries sharing a picture keep
    // it); the stamp library takes no other file and reports no error.
    void importWithURL(const QUrl& url, bool append, Completion completion) override;

    // The clipboard's image as a new item added to the current group and
    // selected; none when the clipboard holds no image or one wider or taller
    // than 4000 pixels.
    std::shared_ptr<KivImagePresetItem> pasteImageFromClipboard();
    // The stamp library's item of a pasted picture: the storage is turned into
    // one 8-bit component and the item holds a copy of it.
    virtual std::shared_ptr<KivImagePresetItem> pastedImagePresetFromStorage(KivStorage2& storage);

protected:
    explicit KivImagesPresetContainer(Description description);
    // The bundle pictures of the built-in group, and the word item names drop.
    virtual std::vector<std::string_view> defaultImageNames() const;
    virtual QString defaultNameWord() const { return QStringLiteral("Stamp"); }
    virtual std::shared_ptr<KivImagePresetItem> itemWithOSImage(const QImage& image) const;
    // Reads one of the library's own files into the current group.
    void importOwnFileWithURL(const QUrl& url, bool append, Completion completion);
};
