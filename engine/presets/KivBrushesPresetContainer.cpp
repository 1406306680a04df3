/*
 * Carries brushes between the library, the active tool, the user settings and the disk. A chosen
 * brush goes to the tool as a copy and is recorded in the recent list, and brushes taken back from
 * the tool are copied again before they enter a group. Groups are parked under the tool's type
 * name on saving and looked up by that name on loading, with a stored ident as the fallback. Brush
 * files pass through an installed reader into the current group, inside a temporary-storage phase.
 * Thumbnails and previews share one held document and one cache directory, both made when first
 * needed.
 */
#include "engine/presets/KivBrushesPresetContainer.h"

#include "engine/document/KivImage3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetGroup.h"
#include "engine/presets/KivImportedFile.h"
#include "engine/presets/KivOwnGroupFileImport.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString BrushesAccessor = QStringLiteral("brushesContainer");

// Kept as a function-local static, so it is constructed on the first call and does not depend on
// the order in which other globals are initialised.
KivBrushesPresetContainer::BrushFileReader& installedReader() {
    static KivBrushesPresetContainer::BrushFileReader reader;
    return reader;
}

}  // namespace

// Both strings are the names under which values are already stored in user settings; changing one
// makes the values saved under the old name unreachable.
const QString KivBrushesPresetContainer::BrushGroupIdentForToolKey = QStringLiteral("MVSettingBrushGroupIdentForToolKey");
const QString KivBrushesPresetContainer::RecentBrushesKey = QStringLiteral("KivSettingRecentBrushesKey");

KivBrushesPresetContainer::KivBrushesPresetContainer()
    : KivLibraryPresetContainer(Description{QStringLiteral("KivBrushesPresetContainer"), QStringLiteral("Brushes"),
                                            QStringLiteral("morvessan_brushes"), QStringLiteral("KivBrushPresetItem"),
                                            {QStringLiteral("morvessan_brushes"), QStringLiteral("abr"),
                                             QStringLiteral("tpl")}}) {}

// The empty defaults let later code read either setting without checking that it was ever written.
// The factory lambda links the container to the brushes at the moment it is created, so
// registering alone creates no library.
void KivBrushesPresetContainer::registerBrushesLibrary() {
    KivClassRegistry::shared().registerClass(KivBrushPresetItem::itemClass());
    UserDefaults::standardUserDefaults()->registerDefaults(
        {{BrushGroupIdentForToolKey, QVariantMap()}, {RecentBrushesKey, QVariantList()}});
    KivPresetManager::registerContainerFactory(BrushesAccessor, [] {
        auto container = std::make_shared<KivBrushesPresetContainer>();
        KivBrushPresetItem::setBrushesContainer(container);
        return container;
    });
}

std::shared_ptr<KivBrushesPresetContainer> KivBrushesPresetContainer::shared() {
    return std::dynamic_pointer_cast<KivBrushesPresetContainer>(KivPresetManager::sharedInstance()->brushesContainer());
}

// Replaces the reader for the whole process. Passing an empty function removes it, and
// importWithURL then hands foreign files to KivPresetImporter.
void KivBrushesPresetContainer::setBrushFileReader(BrushFileReader reader) { installedReader() = std::move(reader); }

// The group has to be a KivBrushesPresetGroup: importWithURL casts the current group to that type
// and adds nothing when the cast fails.
std::shared_ptr<KivPresetGroup> KivBrushesPresetContainer::groupWithURL(const QUrl& url) const {
    return KivPresetGroup::initWithURL<KivBrushesPresetGroup>(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivBrushesPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivBrushesPresetGroup>(url, itemClass());
}

// One identifier for each of the three extensions given to the constructor. The choice of reader
// in importWithURL rests on the file's extension, not on these, so a new format needs both.
std::optional<QStringList> KivBrushesPresetContainer::importDocumentTypes() const {
    return QStringList{QStringLiteral("org.morvessan.morvessan.brushes"), QStringLiteral("com.adobe.photoshop.brushes"),
                       QStringLiteral("com.adobe.photoshop.tool-presets")};
}

// The override returns nothing, so a failed write can only be made known through reportFailure.
void KivBrushesPresetContainer::createDefaultGroupAtURL(const QUrl& url) {
    Error error;
    if (!createWetGroupAtURL(url, &error)) reportFailure(QStringLiteral("writing a new preset group"), error);
}

// The document is cleaned up before its pointer is dropped, because others may still share it. The
// next previewImageWithSize call then makes a new one.
void KivBrushesPresetContainer::cleanup() {
    if (previewImage_) previewImage_->cleanup();
    previewImage_.reset();
    KivLibraryPresetContainer::cleanup();
}

// Import ---------------------------------------------------------------------------------------------

void KivBrushesPresetContainer::importWithURL(const QUrl& url, bool append, Completion completion) {
    // Lower-cased so that "Brushes.TPL" and "brushes.tpl" take the same path.
    const QString extension = QFileInfo(url.fileName()).suffix().toLower();
    if (extension == fileExtension()) {
        KivOwnGroupFileImport::importWithURL(*this, url, append, std::move(completion));
        return;
    }
    // A copy is taken, so installing another reader while this import runs does not affect it.
    const BrushFileReader reader = installedReader();
    if (!reader) {
        KivPresetImporter::dispatch(*this, url, append, completion);
        return;
    }
    Error error;
    const QByteArray contents = KivImportedFile::readContents(url, &error);
    if (contents.isEmpty()) {
        if (completion) completion(error);
        return;
    }
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // The request scales with the file: one of 20 MB asks for 60 MB to be freed before reading
    // starts.
    manager.freeMemory(3 * fileSizeAtURL(url));
    // From here on, each way out must call endTemp; a new early return without it would leave the
    // phase open.
    manager.startTemp();
    const bool toolPresets = extension == QLatin1String("tpl");
    const QVariantMap read = reader(contents, toolPresets, manager.tempDataBlock());
    if (read.isEmpty()) {
        manager.endTemp();
        if (completion)
            completion(KivImportedFile::unreadableFileError(
                url, toolPresets ? QStringLiteral("holds no tool presets that can be read")
                                 : QStringLiteral("holds no brushes that can be read")));
        return;
    }
    // Reached once the reader has produced something, so an unreadable file returns before any
    // import preparation. The current group is asked for after the preparation, and the brushes go
    // to whichever group is current by then.
    prepareToImportWithURL(url);
    const auto group = std::dynamic_pointer_cast<KivBrushesPresetGroup>(currentGroup());
    // A missing group, or one of another type, counts as zero brushes added, which also skips
    // finishImportWithAppend.
    const qint32 added = !group ? 0
                         : toolPresets ? group->addItemsFromDictionaryTPL(read)
                                       : group->addItemsFromDictionaryABR(read);
    // A file that gives no brush leaves the group as it was.
    if (added > 0) finishImportWithAppend(append);
    // Closed after the brushes have been added, since the sample pixels in the dictionary are held
    // in temporary storages of this phase.
    manager.endTemp();
    if (completion) completion(Error());
}

// The active tool ----------------------------------------------------------------------------------

std::shared_ptr<KivToolInterface> KivBrushesPresetContainer::activeTool() {
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    return tools ? tools->activeTool() : nullptr;
}

std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::setBrushInCurrentTool(
    const std::shared_ptr<KivBrushPresetItem>& brush) {
    const auto tool = activeTool();
    // The last test compares objects, not settings. The tool holds a copy, so picking the same
    // library brush again passes the test and gives the tool a fresh copy in place of the one it
    // was using.
    if (!brush || !tool || !tool->needsBrush() || tool->brush() == brush) return nullptr;
    addRecentBrush(*brush);
    if (const auto group = currentGroup()) group->selectItem(brush);
    tool->setBrush(brush->copyBrush());
    return std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
}

// Falls through to the recent brush also when the tool needs a brush but holds none, or holds one
// of another class.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::currentBrush() {
    const auto tool = activeTool();
    if (tool && tool->needsBrush())
        if (auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush())) return brush;
    return recentBrush();
}

// Looks at the kind of tool, not at its brush, so this can be true while the tool holds no brush;
// addCurrent then does nothing.
bool KivBrushesPresetContainer::canAddCurrent() const {
    const auto tool = activeTool();
    return tool && tool->needsBrush();
}

// The copy keeps the library item separate from the brush the tool goes on using. A null result
// makes the three methods below do nothing.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::copyOfToolBrush() {
    const auto tool = activeTool();
    const auto brush = tool ? std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush()) : nullptr;
    return brush ? brush->copyBrush() : nullptr;
}

void KivBrushesPresetContainer::addCurrent() {
    if (const auto brush = copyOfToolBrush()) currentGroup()->addItem(brush);
}

void KivBrushesPresetContainer::addCurrentAfterSelectedItem() {
    if (const auto brush = copyOfToolBrush()) currentGroup()->addItemAfterSelectedItem(brush);
}

void KivBrushesPresetContainer::overwriteSelected() {
    if (const auto brush = copyOfToolBrush()) overwriteSelectedWithItem(brush);
}

// Recent brushes ---------------------------------------------------------------------------------------

void KivBrushesPresetContainer::addRecentBrush(const KivBrushPresetItem& brush) {
    // Entries are not compared, so a brush chosen twice takes two places. With ten stored, the new
    // one makes eleven and the oldest is dropped; the loop also trims a longer list left in the
    // settings.
    const auto defaults = UserDefaults::standardUserDefaults();
    QVariantList list = defaults->objectForKey(RecentBrushesKey).toList();
    const auto copy = brush.copyBrush();
    if (!copy) return;
    list.prepend(copy->dictionaryValue());
    while (list.size() > kMaxRecentBrushes) list.removeLast();
    defaults->setObject(list, RecentBrushesKey);
}

// Unreadable entries are skipped, so the result can be shorter than the stored list and its
// positions need not match it.
std::vector<std::shared_ptr<KivBrushPresetItem>> KivBrushesPresetContainer::recentBrushes() const {
    std::vector<std::shared_ptr<KivBrushPresetItem>> brushes;
    for (const QVariant& entry : UserDefaults::standardUserDefaults()->objectForKey(RecentBrushesKey).toList())
        if (auto brush = KivBrushPresetItem::initWithDictionary(entry.toMap())) brushes.push_back(std::move(brush));
    return brushes;
}

// Tries the first stored entry alone. When that one cannot be read the circle tip is returned,
// even if recentBrushes would still give older ones.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::recentBrush() const {
    const QVariantList list = UserDefaults::standardUserDefaults()->objectForKey(RecentBrushesKey).toList();
    if (!list.isEmpty())
        if (auto brush = KivBrushPresetItem::initWithDictionary(list.first().toMap())) return brush;
    return KivBrushPresetItem::initWithCircleStamp();
}

// Brush groups per kind of tool -----------------------------------------------------------------------

void KivBrushesPresetContainer::saveGroupForTool(const KivToolInterface& tool) {
    // A tool without a type name uses the empty string as its key, here and in loadGroupForTool
    // alike, so the two still match.
    if (!tool.needsBrush()) return;
    const QString typeName = tool.typeName().value_or(QString());
    const auto defaults = UserDefaults::standardUserDefaults();
    QVariantMap idents = defaults->objectForKey(BrushGroupIdentForToolKey).toMap();
    const QString source = storedIdent();
    // Without a stored ident the old entry is removed, so that loadGroupForTool does not bring
    // back a group used earlier with this kind of tool.
    if (source.isEmpty()) idents.remove(typeName);
    else idents.insert(typeName, source);
    defaults->setObject(idents, BrushGroupIdentForToolKey);
    Error error;
    if (!saveCurrentGroup(&error)) {
        // The unsaved working copy stays current rather than being parked away.
        reportFailure(QStringLiteral("Saving the brush group"), error);
        return;
    }
    // Parking comes after a successful save; the ident above is written either way.
    storeCurrentGroupInCacheWithKey(typeName);
}

void KivBrushesPresetContainer::loadGroupForTool(const KivToolInterface& tool, const QString& defaultBuiltinGroupName) {
    if (!tool.needsBrush()) return;
    const QString typeName = tool.typeName().value_or(QString());
    // The parked group is tried first, since it needs neither the settings nor a file.
    if (changeToCachedGroupWithKey(typeName)) return;
    const QString ident =
        UserDefaults::standardUserDefaults()->objectForKey(BrushGroupIdentForToolKey).toMap().value(typeName).toString();
    std::optional<KivPresetGroupDict> dict;
    // An ident whose group no longer exists leaves `dict` unset, and the built-in group is used
    // just as if no ident had been stored.
    if (!ident.isEmpty()) dict = groupDictByUniqId(ident);
    if (!dict)
        dict = buildintGroupDictByName(defaultBuiltinGroupName.isEmpty() ? defaultBuiltintGroupName()
                                                                         : defaultBuiltinGroupName);
    if (!dict) return;
    // A group already held in the cache is taken from there before its file is opened.
    if (changeToCachedGroupWithGroupDict(*dict)) return;
    Error error;
    if (!changeGroupWithURL(dict->url, &error)) reportFailure(QStringLiteral("Opening the brush group"), error);
}

// Pattern settings --------------------------------------------------------------------------------------

void KivBrushesPresetContainer::storePatternDataFromBrush(const KivBrushPresetItem& brush) {
    const auto& pattern = brush.pattern();
    const auto& properties = brush.properties();
    // A brush without a pattern leaves the settings of the previous one in place instead of
    // clearing them.
    if (!pattern || !properties) return;
    storedPatternData_ = {
        {QStringLiteral("pattern"), QVariant::fromValue(pattern)},
        {QStringLiteral("patternScale"), properties->floatForKey(QStringLiteral("patternScale"))},
        {QStringLiteral("patternOpacity"), properties->floatForKey(QStringLiteral("patternOpacity"))},
        {QStringLiteral("patternEachStroke"), properties->boolForKey(QStringLiteral("patternEachStroke"))},
        {QStringLiteral("patternInvert"), properties->boolForKey(QStringLiteral("patternInvert"))},
    };
}

// Thumbnail cache -------------------------------------------------------------------------------------

QUrl KivBrushesPresetContainer::brushThumbnailsCacheDirectory() {
    // An empty result is not remembered, so a later call tries to make the directory again.
    if (thumbnailsDirectory_.isEmpty()) {
        const QUrl caches = KivDirectoryUtility::cachesDirectory();
        if (caches.isEmpty()) return {};
        thumbnailsDirectory_ =
            createDirectoryAtURL(QUrl::fromLocalFile(QDir(caches.toLocalFile()).filePath(QStringLiteral("Brush Thumbnails"))));
    }
    return thumbnailsDirectory_;
}

QString KivBrushesPresetContainer::cacheName(const QString& storedIdentifier) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]+$"));
    if (plain.match(storedIdentifier).hasMatch()) return storedIdentifier;
    return QString::fromLatin1(QCryptographicHash::hash(storedIdentifier.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QUrl KivBrushesPresetContainer::cacheURLForBrush(const KivBrushPresetItem& brush, CGSize size) {
    if (brush.storedIdentifier().isEmpty()) return {};
    const QUrl directory = brushThumbnailsCacheDirectory();
    if (directory.isEmpty()) return {};
    // The width and height are points cut to whole numbers, so 120.7 by 60 gives "120x60". The
    // name part holds no "%" sign, which keeps the chained arg calls from replacing text inside
    // it.
    const QString file = QStringLiteral("Brush_%1_%2x%3.png")
                             .arg(cacheName(brush.storedIdentifier()))
                             .arg(static_cast<qint64>(size.width))
                             .arg(static_cast<qint64>(size.height));
    return QUrl::fromLocalFile(QDir(directory.toLocalFile()).filePath(file));
}

QStringList KivBrushesPresetContainer::cacheAllURLsForBrush(const KivBrushPresetItem& brush) {
    if (brush.storedIdentifier().isEmpty()) return {};
    const QUrl directory = brushThumbnailsCacheDirectory();
    if (directory.isEmpty()) return {};
    // The closing underscore keeps identifiers apart that begin alike: "Brush_ab_" does not match
    // the files of "abc". The sizes saved are recorded nowhere else, so the directory is searched.
    const QString prefix = QStringLiteral("Brush_%1_").arg(cacheName(brush.storedIdentifier()));
    QStringList names;
    for (const QString& name : QDir(directory.toLocalFile()).entryList(QDir::Files))
        if (name.startsWith(prefix)) names.append(name);
    return names;
}

QImage KivBrushesPresetContainer::cachedThumbnailForBrush(const KivBrushPresetItem& brush, CGSize size) {
    const QUrl url = cacheURLForBrush(brush, size);
    if (url.isEmpty() || !QFileInfo::exists(url.toLocalFile())) return {};
    // A file that cannot be decoded gives a null image, which callers see just like a missing
    // thumbnail.
    return QImage(url.toLocalFile(), "PNG");
}

void KivBrushesPresetContainer::cacheSaveThumbnailForBrush(const KivBrushPresetItem& brush, const QImage& image) {
    if (image.isNull()) return;
    // The file is named in points, as lookups are: an image 512 pixels wide at a ratio of 2 is
    // stored as 256 wide. A ratio of zero falls back to 1 to avoid dividing by it.
    const double scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const QUrl url = cacheURLForBrush(brush, CGSizeMake(image.width() / scale, image.height() / scale));
    if (url.isEmpty()) return;
    QSaveFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly)) return;
    // A failed write leaves no file; the thumbnail is simply drawn again next time.
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return;
    }
    (void)file.commit();
}

void KivBrushesPresetContainer::cacheInvalidateThumbnailForBrush(const KivBrushPresetItem& brush) {
    const QStringList names = cacheAllURLsForBrush(brush);
    // The list is empty too when there is no cache directory, so the path used below is known to
    // exist.
    if (names.isEmpty()) return;
    const QDir directory(brushThumbnailsCacheDirectory().toLocalFile());
    for (const QString& name : names) QFile::remove(directory.filePath(name));
}

// Preview document -------------------------------------------------------------------------------------

std::shared_ptr<KivImage3> KivBrushesPresetContainer::previewImageWithSize(CGSize size) {
    // Asking for another size cleans up the document handed out before, so a caller must not keep
    // using an earlier result across calls with different sizes.
    if (previewImage_ && previewImage_->size() == size) return previewImage_;
    if (previewImage_) previewImage_->cleanup();
    previewImage_ = KivImage3::initForBrushPreviewWithSize(size);
    return previewImage_;
}

QImage KivBrushesPresetContainer::previewImageForBrush(KivBrushPresetItem& brush, CGSize pixelSize) {
    if (pixelSize.width < 1 || pixelSize.height < 1) return {};
    // Previews of equal size share this document, so the picture has to be exported before another
    // brush is painted into it.
    const auto image = previewImageWithSize(pixelSize);
    if (!image || !image->paintBrushPreviewWithBrush(brush, true)) return {};
    return image->exportOSImageWithScreenScale();
}
