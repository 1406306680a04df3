/*
 * Serves the pattern library from two sides: importing files into the current group, and passing
 * patterns between that group and the active tool. An import takes one of three paths: the
 * container's own group file, the installed PAT reader, or the importer dispatch. The PAT reader
 * is a single process-wide function. Patterns cross between library and tool as copies, so the two
 * don't work on one object, whereas currentPattern returns the tool's own object.
 */
#include "engine/presets/KivPatternsPresetContainer.h"

#include "engine/presets/KivBundleImageNames.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetGroup.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivStorage2.h"

#include <QFileInfo>

namespace {

// The function-local static is built on first use, so a reader can be installed even while other
// files' statics are still starting up; until then it is empty.
KivPatternsPresetContainer::PATReader& installedReader() {
    static KivPatternsPresetContainer::PATReader reader;
    return reader;
}

}  // namespace

KivPatternsPresetContainer::KivPatternsPresetContainer()
    : KivImagesPresetContainer(Description{QStringLiteral("KivPatternsPresetContainer"), QStringLiteral("Patterns"),
                                           QStringLiteral("morvessan_patterns"), QStringLiteral("KivPatternPresetItem"),
                                           {QStringLiteral("morvessan_patterns"), QStringLiteral("pat")}}) {}

void KivPatternsPresetContainer::setPATReader(PATReader reader) { installedReader() = std::move(reader); }

// The group class matters to importWithURL, whose cast to KivPatternsPresetGroup must succeed for
// PAT records to be added.
std::shared_ptr<KivPresetGroup> KivPatternsPresetContainer::groupWithURL(const QUrl& url) const {
    return KivPresetGroup::initWithURL<KivPatternsPresetGroup>(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivPatternsPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivPatternsPresetGroup>(url, itemClass());
}

std::optional<QStringList> KivPatternsPresetContainer::importDocumentTypes() const {
    return QStringList{QStringLiteral("org.morvessan.morvessan.patterns"), QStringLiteral("com.adobe.patterns")};
}

// Copies only the views; the characters stay with KivBundleImageNames.
std::vector<std::string_view> KivPatternsPresetContainer::defaultImageNames() const {
    return {KivBundleImageNames::Patterns.begin(), KivBundleImageNames::Patterns.end()};
}

std::shared_ptr<KivImagePresetItem> KivPatternsPresetContainer::itemWithOSImage(const QImage& image) const {
    return KivPatternPresetItem::patternWithOSImage(image);
}

void KivPatternsPresetContainer::importWithURL(const QUrl& url, bool append, Completion completion) {
    // Only the file's suffix is lowered, and it is the part after the last dot: "Wood.v2.PAT"
    // gives "pat".
    if (QFileInfo(url.fileName()).suffix().toLower() == fileExtension()) {
        importOwnFileWithURL(url, append, std::move(completion));
        return;
    }
    const PATReader reader = installedReader();
    if (!reader) {
        KivPresetImporter::dispatch(*this, url, append, completion);
        return;
    }
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // Room is asked for before any temporary storage opens: a 4 MB file requests 12 MB.
    manager.freeMemory(3 * fileSizeAtURL(url));
    // The temporary span must enclose both the reader, which files pixels through the block, and
    // addItemsFromArrayPAT, which builds patterns from records naming those storages; endTemp
    // comes last for that reason.
    manager.startTemp();
    const QVariantList records = reader(url, manager.tempDataBlock());
    prepareToImportWithURL(url);
    if (const auto group = std::dynamic_pointer_cast<KivPatternsPresetGroup>(currentGroup()))
        group->addItemsFromArrayPAT(records);
    finishImportWithAppend(append);
    manager.endTemp();
    if (completion) completion(Error());
}

std::shared_ptr<KivImagePresetItem> KivPatternsPresetContainer::pastedImagePresetFromStorage(KivStorage2& storage) {
    return KivPatternPresetItem::patternWithStorage(storage);
}

// The active tool's pattern ---------------------------------------------------------------------

std::shared_ptr<KivToolInterface> KivPatternsPresetContainer::activeTool() {
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    return tools ? tools->activeTool() : nullptr;
}

std::shared_ptr<KivPatternPresetItem> KivPatternsPresetContainer::currentPattern() const {
    const auto tool = activeTool();
    if (!tool || !tool->needsPattern()) return nullptr;
    return std::dynamic_pointer_cast<KivPatternPresetItem>(tool->pattern());
}

std::shared_ptr<KivPatternPresetItem> KivPatternsPresetContainer::setPatternInCurrentTool(
    const std::shared_ptr<KivPatternPresetItem>& item) {
    const auto tool = activeTool();
    // The last test compares pointers, not contents, so an equal pattern in another object still
    // counts as a change.
    if (!item || !tool || !tool->needsPattern() || tool->pattern() == item) return nullptr;
    if (const auto group = currentGroup()) group->selectItem(item);
    // The qualified call runs the base class's copyItem itself, whatever a subclass overrides.
    tool->setPattern(item->KivPresetItem::copyItem());
    return std::dynamic_pointer_cast<KivPatternPresetItem>(tool->pattern());
}

bool KivPatternsPresetContainer::canAddCurrent() const {
    const auto tool = activeTool();
    // A tool that needs a pattern but holds none passes here; addCurrent then does nothing.
    return tool && tool->needsPattern();
}

std::shared_ptr<KivPatternPresetItem> KivPatternsPresetContainer::copyOfToolPattern() {
    const auto tool = activeTool();
    const auto pattern = tool ? std::dynamic_pointer_cast<KivPatternPresetItem>(tool->pattern()) : nullptr;
    return pattern ? std::dynamic_pointer_cast<KivPatternPresetItem>(pattern->KivPresetItem::copyItem()) : nullptr;
}

void KivPatternsPresetContainer::addCurrent() {
    if (const auto pattern = copyOfToolPattern()) currentGroup()->addItem(pattern);
}

void KivPatternsPresetContainer::addCurrentAfterSelectedItem() {
    if (const auto pattern = copyOfToolPattern()) currentGroup()->addItemAfterSelectedItem(pattern);
}

void KivPatternsPresetContainer::overwriteSelected() {
    if (const auto pattern = copyOfToolPattern()) overwriteSelectedWithItem(pattern);
}
