#pragma once

#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/storage/KivStorageManager.h"

#include <QVariantList>

#include <functional>

class KivPatternPresetItem;
class KivToolInterface;

// The pattern library ("Patterns"): the tiles of the pattern fills, the brush
// texture and the pattern overlay. Its built-in group holds the bundle's 16
// pattern pictures; it imports PAT files besides its own group files, and sets
// and reads the pattern of the active tool.
class KivPatternsPresetContainer : public KivImagesPresetContainer {
public:
    KivPatternsPresetContainer();

    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString itemName() const override { return QStringLiteral("Pattern"); }
    QString importLabel() const override { return QStringLiteral("Import PAT/Morvessan"); }
    std::optional<QStringList> importDocumentTypes() const override;

    // A PAT file: the records its reader gives are added to the current group
    // (replacing the items there without `append`); the completion always
    // receives no error. Without an installed reader the file goes to the
    // registered importer of its extension, which reports that none reads it.
    void importWithURL(const QUrl& url, bool append, Completion completion) override;
    // A new pattern on a copy of the storage, in its own format.
    std::shared_ptr<KivImagePresetItem> pastedImagePresetFromStorage(KivStorage2& storage) override;

    // The active tool's pattern when the tool needs one; none otherwise.
    std::shared_ptr<KivPatternPresetItem> currentPattern() const;
    // Selects the item and gives the active tool a copy of it when the tool needs
    // a pattern and does not hold this very item; the tool's new pattern, or none
    // when nothing changed.
    std::shared_ptr<KivPatternPresetItem> setPatternInCurrentTool(const std::shared_ptr<KivPatternPresetItem>& item);
    bool canAddCurrent() const override;
    void addCurrent() override;
    void addCurrentAfterSelectedItem() override;
    void overwriteSelected() override;

    // Reads a PAT file's pattern records, handing each record's pixels to the
    // block (which files them as temporary storages under "tempName"); the
    // formats area installs it.
    using PATReader = std::function<QVariantList(const QUrl&, const KivStorageManager::TempDataBlock&)>;
    static void setPATReader(PATReader reader);

protected:
    std::vector<std::string_view> defaultImageNames() const override;
    QString defaultNameWord() const override { return QStringLiteral("Pattern"); }
    std::shared_ptr<KivImagePresetItem> itemWithOSImage(const QImage& image) const override;

private:
    // The active tool; none when the tools container does not exist yet.
    static std::shared_ptr<KivToolInterface> activeTool();
    // A copy of the pattern the active tool holds, needed or not; none without one.
    static std::shared_ptr<KivPatternPresetItem> copyOfToolPattern();
};
