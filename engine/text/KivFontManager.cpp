/*
 * Keeps a list of font records built from the system's fonts and the user's fonts folder, and
 * answers questions about families, typefaces and PostScript names from it. Faces are gathered per
 * family, then loadAllFonts turns them into sorted records and an index by PostScript name. Most
 * queries go through recordFor or getDictForPostscriptName and depend on that order, since the
 * first record of a family is its default. Importing a font ends in refresh, which rebuilds the
 * records, while deleting a family edits them in place; both post the list-changed notification.
 */
#include "engine/text/KivFontManager.h"

#include "engine/text/KivFontFileReader.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <bit>
#include <tuple>

const QString KivFontManager::FontListDidChangeNotification = QStringLiteral("KivFontManagerFontListDidChange");
const QString KivFontManager::ErrorDomain = QStringLiteral("KivFontManagerErrorDomain");

namespace {

// A function-local static exists from its first use, so other static initialisers can reach it
// regardless of their order.
std::shared_ptr<KivFontManager>& sharedSlot() {
    static std::shared_ptr<KivFontManager> manager;
    return manager;
}

// The family the default font name stands for on this desktop.
const QString aliasFamily = QStringLiteral("Helvetica Neue");
const QString aliasTypeface = QStringLiteral("Regular");
// The font that supplies the glyphs for the default name. addDefaultFontAlias looks for this
// PostScript name first and for the family only when the name is absent.
const QString aliasTargetPostscriptName = QStringLiteral("DejaVuSans");
const QString aliasTargetFamily = QStringLiteral("DejaVu Sans");

// The string belongs to the pattern, so it is copied into a QString before the font set is
// destroyed. A missing property gives a null string, which the caller takes as a sign to keep
// FreeType's value.
QString fcString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// Typeface order within a family: regular weight first, then lighter to
// heavier, then fewer traits, then by name.
bool typefaceOrder(const KivFontRecord& a, const KivFontRecord& b) {
    // Regular weight goes first whatever its sign-wise place: weights -0.4, 0 and 0.4 sort as 0,
    // -0.4, 0.4. Lookups without a typeface take the first record, so this makes the regular face
    // a family's default.
    const bool aZero = a.weight == 0.0f;
    const bool bZero = b.weight == 0.0f;
    if (aZero != bZero) return aZero;
    if (a.weight != b.weight) return a.weight < b.weight;
    if (a.traitsCount != b.traitsCount) return a.traitsCount < b.traitsCount;
    return QString::compare(a.typefaceName, b.typefaceName, Qt::CaseInsensitive) < 0;
}

// Names that differ only in case compare equal and keep their incoming order.
void sortCaseInsensitively(QStringList& names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

Error importError(int code, const QString& description, const QString& path) {
    return Error(KivFontManager::ErrorDomain, code,
                 {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, path}});
}

}  // namespace

// The records are ready when the constructor returns; no notification is posted for this first
// load.
KivFontManager::KivFontManager(Sources sources) : sources_(std::move(sources)) { loadAllFonts(); }

// The first call builds the manager and so reads the fonts before it returns, unless
// setSharedInstance has put one in place.
std::shared_ptr<KivFontManager> KivFontManager::sharedInstance() {
    std::shared_ptr<KivFontManager>& manager = sharedSlot();
    if (!manager) manager = std::make_shared<KivFontManager>(Sources{});
    return manager;
}

// Passing null drops the current manager, and the next sharedInstance() builds a new one.
void KivFontManager::setSharedInstance(std::shared_ptr<KivFontManager> manager) { sharedSlot() = std::move(manager); }

bool KivFontManager::hasSharedInstance() { return sharedSlot() != nullptr; }

QString KivFontManager::usersFontsDirectory() const {
    if (!sources_.usersFontsDirectory.isEmpty()) return sources_.usersFontsDirectory;
    return KivDirectoryUtility::usersFontsDirectory().toLocalFile();
}

// Both family lists must be reset, or loadAllFonts would reuse the cached ones. The system faces
// themselves are kept from their first reading, so a refresh rereads only the user's folder.
// Observers are told last, when queries already give the new records.
void KivFontManager::refresh() {
    systemFamilies_.reset();
    userFamilies_.reset();
    loadAllFonts();
    NotificationCenter::defaultCenter()->postNotificationName(FontListDidChangeNotification);
}

void KivFontManager::loadSystemFaces() {
    if (systemFacesLoaded_) return;
    // Set before the work, so a failed fontconfig start or switched-off system fonts are not tried
    // again on each refresh.
    systemFacesLoaded_ = true;
    if (!sources_.systemFonts) return;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME,
                                            static_cast<char*>(nullptr));
    FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
    std::vector<KivFontFace> faces;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        const QString file = fcString(font, FC_FILE);
        int index = 0;
        // The index stays 0 when the property is missing.
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const QFileInfo info(file);
        // faceInFile makes no file checks, so they are made here. Links are accepted, unlike in
        // isAcceptableFile, because isFile() looks at the target.
        if (file.isEmpty() || !info.isFile() || info.size() > KivFontFileReader::MaximumFileSize) continue;
        std::optional<KivFontFace> face = KivFontFileReader::faceInFile(file, index);
        if (!face) continue;
        // fontconfig knows the typographic family and style names, which group a
        // family's widths and weights together the way the desktop shows them.
        const QString family = fcString(font, FC_FAMILY);
        const QString style = fcString(font, FC_STYLE);
        const QString fullName = fcString(font, FC_FULLNAME);
        const QString postscript = fcString(font, FC_POSTSCRIPT_NAME);
        if (!family.isEmpty()) face->familyName = family;
        if (!style.isEmpty()) face->styleName = style;
        if (!fullName.isEmpty()) face->fullName = fullName;
        if (!postscript.isEmpty()) face->postscriptName = postscript;
        faces.push_back(*face);
    }
    // Fixes the order by file and index, so that the order of faces within a family, and with it
    // the choice between equal ones, does not depend on how fontconfig lists them.
    std::sort(faces.begin(), faces.end(), [](const KivFontFace& a, const KivFontFace& b) {
        return std::tie(a.file, a.index) < std::tie(b.file, b.index);
    });
    for (KivFontFace& face : faces) systemFaces_[face.familyName].push_back(std::move(face));
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
}

// Reads the folder once and then answers from the cache until refresh() resets it. The reference
// points into that cache, so callers that need the list across a refresh copy it.
const QStringList& KivFontManager::usersSortedFamilyNames() {
    if (userFamilies_) return *userFamilies_;
    // Both maps are rebuilt from nothing, so files that have left the folder since the last
    // reading disappear from them.
    userFiles_.clear();
    userFaces_.clear();
    QStringList families;
    const QDir folder(usersFontsDirectory());
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Anything in the folder is outside input read at every start: a file
        // that is not a sound font is skipped, never trusted.
        const QString path = entry.absoluteFilePath();
        const std::vector<KivFontFace> faces = KivFontFileReader::facesInFile(path);
        if (faces.empty()) continue;
        // Registers the file once, before its faces are spread over families.
        registerUserFile(path);
        for (const KivFontFace& face : faces) {
            QList<QUrl>& files = userFiles_[face.familyName];
            const QUrl url = QUrl::fromLocalFile(path);
            // A collection can hold several faces of one family; the file is listed once for it. A
            // file whose faces belong to two families is listed under both.
            if (!files.contains(url)) files.append(url);
            userFaces_[face.familyName].push_back(face);
            registeredNames_.insert(face.postscriptName);
            if (!families.contains(face.familyName)) families.append(face.familyName);
        }
    }
    sortCaseInsensitively(families);
    userFamilies_ = families;
    return *userFamilies_;
}

void KivFontManager::registerUserFile(const QString& path) {
    // Qt's font database needs a running QGuiApplication, so without one nothing is registered and
    // a later reading of the folder tries again. A path that already has an id is left alone,
    // which keeps refreshes from registering it twice.
    if (registeredFonts_.contains(path) || !QGuiApplication::instance()) return;
    const int id = QFontDatabase::addApplicationFont(path);
    // A negative id means Qt refused the file. It is not recorded, so deleteFamily has nothing to
    // remove for it.
    if (id >= 0) registeredFonts_.insert(path, id);
}

const QStringList& KivFontManager::sortedFamilyNames() {
    if (systemFamilies_) return *systemFamilies_;
    loadSystemFaces();
    QStringList families = systemFaces_.keys();
    const bool ownDefaultFont = std::any_of(systemFaces_.cbegin(), systemFaces_.cend(), [](const auto& faces) {
        return std::any_of(faces.begin(), faces.end(),
                           [](const KivFontFace& face) { return face.postscriptName == defaultKivFontName(); });
    });
    // The default family is listed only when no system face carries the default name and DejaVu
    // Sans is there to draw it. No face is stored under the added name, so loadFonts makes no
    // record for it; addDefaultFontAlias does.
    if (!ownDefaultFont && systemFaces_.contains(aliasTargetFamily) && !families.contains(aliasFamily)) {
        families.append(aliasFamily);
    }
    sortCaseInsensitively(families);
    // A family present in both places stays only in the user's list. loadFonts would otherwise add
    // its faces twice, as it collects system and user faces for every name it is given.
    for (const QString& family : usersSortedFamilyNames()) families.removeAll(family);
    systemFamilies_ = families;
    return *systemFamilies_;
}

// Rebuilds the records and their index from the family lists. System families are loaded before
// the user's, and that order decides which record a shared PostScript name leads to.
void KivFontManager::loadAllFonts() {
    std::vector<KivFontRecord> records;
    QHash<QString, qint64> ids;
    const QStringList users = usersSortedFamilyNames();
    const QStringList system = sortedFamilyNames();
    loadFonts(system, records, ids);
    loadFonts(users, records, ids);
    records_ = std::move(records);
    recordIndexByPostscriptName_.clear();
    // Walks backwards because a later insert replaces an earlier one: with the same name at
    // positions 3 and 8, 8 is stored first and then overwritten by 3, so the first record wins.
    for (qsizetype i = qsizetype(records_.size()) - 1; i >= 0; --i) {
        recordIndexByPostscriptName_.insert(records_[std::size_t(i)].postscriptName, i);
    }
    // Must follow the index, which it searches to learn whether the default font is really there.
    addDefaultFontAlias();
}

// Appends the records of the given families, each family sorted on its own, so the families keep
// the order of the list. `ids` is shared by both calls of one load.
void KivFontManager::loadFonts(const QStringList& families, std::vector<KivFontRecord>& records,
                               QHash<QString, qint64>& ids) {
    for (const QString& family : families) {
        std::vector<KivFontFace> faces;
        // System faces come before the user's, and the stable sort below keeps that order between
        // faces that compare equal.
        if (const auto system = systemFaces_.constFind(family); system != systemFaces_.cend()) faces = *system;
        if (const auto user = userFaces_.constFind(family); user != userFaces_.cend()) {
            faces.insert(faces.end(), user->begin(), user->end());
        }
        std::vector<KivFontRecord> familyRecords;
        for (const KivFontFace& face : faces) {
            // 0 stands for a name not yet seen in this load. Faces with the same PostScript name
            // share an id; the counter runs on across loads, so a refresh gives a face a new one.
            qint64 id = ids.value(face.postscriptName, 0);
            if (id == 0) id = idCounter_++;
            QString typeface = face.styleName.isEmpty() ? typefaceNameForFullName(face.fullName, face.familyName)
                                                        : face.styleName;
            const bool taken = std::any_of(familyRecords.begin(), familyRecords.end(),
                                           [&](const KivFontRecord& r) { return r.typefaceName == typeface; });
            if (taken) typeface += QLatin1Char('2');
            familyRecords.push_back(dictForFontName(face, typeface, id));
            ids.insert(face.postscriptName, id);
        }
        std::stable_sort(familyRecords.begin(), familyRecords.end(), typefaceOrder);
        records.insert(records.end(), familyRecords.begin(), familyRecords.end());
    }
}

void KivFontManager::addDefaultFontAlias() {
    if (recordIndexByPostscriptName_.contains(defaultKivFontName())) return;
    // A copy, so appending to records_ below cannot leave it dangling.
    std::optional<KivFontRecord> target = getDictForPostscriptName(aliasTargetPostscriptName);
    if (!target) target = getDictForFamilyName(aliasTargetFamily, QString());
    if (!target) return;
    // File, index, weight and traits stay those of the target, so rawFontForPostscriptName draws
    // DejaVu Sans under the default name. Only the names and the id are new.
    KivFontRecord alias = *target;
    alias.postscriptName = defaultKivFontName();
    alias.fullName = aliasFamily;
    alias.familyName = aliasFamily;
    alias.typefaceName = aliasTypeface;
    alias.uniqId = idCounter_++;
    records_.push_back(alias);
    // The index was built before this record existed, so its position is added by hand.
    recordIndexByPostscriptName_.insert(alias.postscriptName, qsizetype(records_.size()) - 1);
}

// Sends the default PostScript name to the default font's own name when no record carries it;
// other names pass unchanged. Lookups by PostScript name go through here, so existence checks and
// record lookups agree.
QString KivFontManager::resolvedPostscriptName(const QString& postscriptName) const {
    if (postscriptName == defaultPostscriptFontName() && !recordIndexByPostscriptName_.contains(postscriptName)) {
        return defaultKivFontName();
    }
    return postscriptName;
}

KivFontRecord KivFontManager::dictForFontName(const KivFontFace& face, const QString& typefaceName,
                                              qint64 uniqId) const {
    KivFontRecord record;
    record.postscriptName = face.postscriptName;
    record.fullName = face.fullName;
    record.familyName = face.familyName;
    // Only a null name is derived from the full name; an empty one that is not null is kept.
    record.typefaceName = typefaceName.isNull() ? typefaceNameForFullName(face.fullName, face.familyName)
                                                : typefaceName;
    record.format = unsigned(face.format);
    record.formatName = formatNameForFormat(face.format);
    // Counts the set trait bits: a bold italic monospace face gives 3. typefaceOrder uses it to
    // put plainer faces first.
    record.traitsCount = unsigned(std::popcount(face.traits));
    record.italic = face.traits & KivFontFileReader::ItalicTrait;
    record.bold = face.traits & KivFontFileReader::BoldTrait;
    record.weight = face.weight;
    record.uniqId = uniqId;
    record.file = face.file;
    record.index = face.index;
    return record;
}

// The copies keep the order of records_, so the family's default typeface is first. An unknown
// family gives an empty list.
QList<KivFontRecord> KivFontManager::recordsOfFamily(const QString& family) const {
    QList<KivFontRecord> result;
    for (const KivFontRecord& record : records_) {
        if (record.familyName == family) result.append(record);
    }
    return result;
}

QList<KivFontRecord> KivFontManager::getDictsForFamilyName(const QString& family) const {
    return recordsOfFamily(family);
}

QStringList KivFontManager::sortedTypefaceNamesForFamilyName(const QString& family) const {
    QStringList names;
    for (const KivFontRecord& record : recordsOfFamily(family)) names.append(record.typefaceName);
    return names;
}

// A null typeface matches the family's first record, which is how the default lookups work; an
// empty but non-null one must match exactly. The pointer leads into records_ and is valid only
// until the records are reloaded or a family is deleted, so callers copy what they need at once.
const KivFontRecord* KivFontManager::recordFor(const QString& family, const QString& typeface) const {
    for (const KivFontRecord& record : records_) {
        if (record.familyName != family) continue;
        if (typeface.isNull() || record.typefaceName == typeface) return &record;
    }
    return nullptr;
}

std::optional<KivFontRecord> KivFontManager::getDictForFamilyName(const QString& family,
                                                                  const QString& typeface) const {
    if (const KivFontRecord* record = recordFor(family, typeface)) return *record;
    return std::nullopt;
}

// Returns a copy, which stays valid after a refresh.
std::optional<KivFontRecord> KivFontManager::getDictForPostscriptName(const QString& postscriptName) const {
    const auto found = recordIndexByPostscriptName_.constFind(resolvedPostscriptName(postscriptName));
    if (found == recordIndexByPostscriptName_.cend()) return std::nullopt;
    return records_[std::size_t(*found)];
}

bool KivFontManager::fontExistsForFamilyName(const QString& family, const QString& typeface) const {
    return recordFor(family, typeface) != nullptr;
}

bool KivFontManager::fontExistsForFamilyName(const QString& family) const {
    return recordFor(family, QString()) != nullptr;
}

bool KivFontManager::fontExistsForPostscriptName(const QString& postscriptName) const {
    return recordIndexByPostscriptName_.contains(resolvedPostscriptName(postscriptName));
}

QString KivFontManager::postscriptNameForFamilyName(const QString& family, const QString& typeface) const {
    const KivFontRecord* record = recordFor(family, typeface);
    return record ? record->postscriptName : QString();
}

QString KivFontManager::defaultTypefaceNameForFamilyName(const QString& family) const {
    const KivFontRecord* record = recordFor(family, QString());
    return record ? record->typefaceName : QString();
}

// Falls back to the default PostScript name for an unknown family, where
// postscriptNameForFamilyName gives a null string.
QString KivFontManager::defaultPostscriptNameForFamilyName(const QString& family) const {
    const KivFontRecord* record = recordFor(family, QString());
    return record ? record->postscriptName : defaultPostscriptFontName();
}

// An unknown family or typeface gives false, the same answer as for a face that is not bold.
bool KivFontManager::boldForFamilyName(const QString& family, const QString& typeface) const {
    const KivFontRecord* record = recordFor(family, typeface);
    return record && record->bold;
}

bool KivFontManager::italicForFamilyName(const QString& family, const QString& typeface) const {
    const KivFontRecord* record = recordFor(family, typeface);
    return record && record->italic;
}

namespace {

// Whether some records have the quality and some do not.
bool someWithAndSomeWithout(const QList<KivFontRecord>& records, bool (*quality)(const KivFontRecord&)) {
    // A family that is bold throughout gives false, as there is nothing to switch to; so does an
    // empty one.
    return std::any_of(records.begin(), records.end(), quality) && !std::all_of(records.begin(), records.end(), quality);
}

}  // namespace

bool KivFontManager::boldSupportedForFamilyName(const QString& family) const {
    return someWithAndSomeWithout(recordsOfFamily(family), [](const KivFontRecord& r) { return r.bold; });
}

bool KivFontManager::italicSupportedForFamilyName(const QString& family) const {
    return someWithAndSomeWithout(recordsOfFamily(family), [](const KivFontRecord& r) { return r.italic; });
}

namespace {

// The typeface name of the first record that the first successful pass finds;
// the family's first record when no pass finds one; null for an empty family.
QString firstMatch(const QList<KivFontRecord>& records,
                   std::initializer_list<std::function<bool(const KivFontRecord&)>> passes) {
    // The pass is the outer loop, so a later record that meets a stricter pass beats an earlier
    // one that meets only a looser pass. Callers list their passes from strict to loose.
    for (const auto& pass : passes) {
        for (const KivFontRecord& record : records) {
            if (pass(record)) return record.typefaceName;
        }
    }
    return records.isEmpty() ? QString() : records.first().typefaceName;
}

}  // namespace

// Finds the closest typeface with the wanted slant. From "Bold" at 0.4 in a family of Regular,
// Italic, Bold and Bold Italic, the first pass picks "Bold Italic" because its weight is equal. If
// the family has no face of that slant, its first typeface comes back, so the result need not have
// it.
QString KivFontManager::typefaceNameForFamilyNameItalic(const QString& family, const QString& typeface,
                                                        bool italic) const {
    // An unknown typeface is compared as a default-constructed record.
    const KivFontRecord current = getDictForFamilyName(family, typeface).value_or(KivFontRecord{});
    if (current.italic == italic) return typeface;
    return firstMatch(recordsOfFamily(family),
                      {[&](const KivFontRecord& r) { return r.italic == italic && r.weight == current.weight; },
                       [&](const KivFontRecord& r) { return r.italic == italic && r.bold == current.bold; },
                       [&](const KivFontRecord& r) { return r.italic == italic && r.weight == 0.0f; },
                       [&](const KivFontRecord& r) { return r.italic == italic; }});
}

// Weight is no criterion here, since changing boldness changes it. Keeping the slant comes first:
// from "Italic", "Bold Italic" is preferred to "Bold". Among equals the record order decides, so
// turning bold off prefers a face of regular weight.
QString KivFontManager::typefaceNameForFamilyNameBold(const QString& family, const QString& typeface,
                                                      bool bold) const {
    const KivFontRecord current = getDictForFamilyName(family, typeface).value_or(KivFontRecord{});
    if (current.bold == bold) return typeface;
    return firstMatch(recordsOfFamily(family),
                      {[&](const KivFontRecord& r) { return r.bold == bold && r.italic == current.italic; },
                       [&](const KivFontRecord& r) { return r.bold == bold; }});
}

QString KivFontManager::italicTypefaceNameForFamilyName(const QString& family, const QString& typeface) const {
    return typefaceNameForFamilyNameItalic(family, typeface, true);
}

QString KivFontManager::nonItalicTypefaceNameForFamilyName(const QString& family, const QString& typeface) const {
    return typefaceNameForFamilyNameItalic(family, typeface, false);
}

QString KivFontManager::boldTypefaceNameForFamilyName(const QString& family, const QString& typeface) const {
    return typefaceNameForFamilyNameBold(family, typeface, true);
}

QString KivFontManager::nonBoldTypefaceNameForFamilyName(const QString& family, const QString& typeface) const {
    return typefaceNameForFamilyNameBold(family, typeface, false);
}

// Used to carry a style over to another family. From a bold italic font of weight 0.4 to a family
// with only Regular and Bold, the two slant passes fail and the weight pass finds a Bold of 0.4.
// Exact weight is tried before the bold flag, as two bold faces can differ in weight.
QString KivFontManager::typefaceNameForFamilyNameSimilarToPostscriptName(const QString& family,
                                                                         const QString& postscriptName) const {
    const QList<KivFontRecord> records = recordsOfFamily(family);
    // Answers before the reference font is looked up; a null string tells the caller that the
    // family has no records.
    if (records.isEmpty()) return {};
    const KivFontRecord ref = getDictForPostscriptName(postscriptName).value_or(KivFontRecord{});
    return firstMatch(records,
                      {[&](const KivFontRecord& r) { return r.weight == ref.weight && r.italic == ref.italic; },
                       [&](const KivFontRecord& r) { return r.bold == ref.bold && r.italic == ref.italic; },
                       [&](const KivFontRecord& r) { return r.weight == ref.weight; },
                       [&](const KivFontRecord& r) { return r.bold == ref.bold; },
                       [&](const KivFontRecord& r) { return r.italic == ref.italic; }});
}

QString KivFontManager::typefaceNameForFont(const QString& postscriptName) const {
    const std::optional<KivFontRecord> record = getDictForPostscriptName(postscriptName);
    return record ? record->typefaceName : QString();
}

// The missing names keep their order and their repeats. The default PostScript name is not
// reported while the default font's record exists, because the existence check resolves it.
QStringList KivFontManager::fontsUnavailableForFonts(const QStringList& postscriptNames) const {
    QStringList missing;
    for (const QString& name : postscriptNames) {
        if (!fontExistsForPostscriptName(name)) missing.append(name);
    }
    return missing;
}

QRawFont KivFontManager::rawFontForPostscriptName(const QString& postscriptName, qreal pixelSize) const {
    const std::optional<KivFontRecord> record = getDictForPostscriptName(postscriptName);
    // isAcceptableFile refuses links, while system fonts may be reached through one, so the check
    // is made on the resolved path. The file may also have changed or gone since it was scanned,
    // hence a new check at each call and an invalid QRawFont on failure.
    if (!record || !KivFontFileReader::isAcceptableFile(QFileInfo(record->file).canonicalFilePath())) return {};
    QFile file(record->file);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // QRawFont reads only a file's first face: a face of a collection is handed
    // over as a font of its own. The upper bits of a fontconfig index name a
    // variable font's instance, which is drawn at its default.
    const QByteArray data = KivFontFileReader::singleFaceData(file.readAll(), record->index & 0xffff);
    if (data.isEmpty()) return {};
    return QRawFont(data, pixelSize);
}

// Shifts 0 to 3 up by one, and 0 or an unknown value becomes 1. The function below is its inverse
// for 1 to 4, so 2 goes to 3 and back to 2.
int KivFontManager::systemTextAlignmentToKivTextAlignment(int alignment) {
    switch (alignment) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return 1;
    }
}

int KivFontManager::kivTextAlignmentToSystemTextAlignment(int alignment) {
    switch (alignment) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

QStringList KivFontManager::importDocumentTypes() {
    return {QStringLiteral("public.truetype-ttf-font"), QStringLiteral("public.opentype-font"),
            QStringLiteral("public.truetype-collection-font")};
}

QString KivFontManager::importNameFilter() { return QStringLiteral("Fonts (*.ttf *.otf *.ttc *.otc)"); }

// Looks only at the suffix, in either case, so "A.TTF" passes; the contents are examined by
// importFromURL.
bool KivFontManager::isFileSupported(const QUrl& url) {
    static const QStringList suffixes = {QStringLiteral("ttf"), QStringLiteral("otf"), QStringLiteral("ttc"),
                                         QStringLiteral("otc")};
    return suffixes.contains(QFileInfo(url.path()).suffix().toLower());
}

// Reads the folder anew at each call and lists every entry, hidden ones and files that are not
// fonts included, unlike the cached family list.
QList<QUrl> KivFontManager::usersFontsURLs() const {
    QList<QUrl> urls;
    const QDir folder(usersFontsDirectory());
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        urls.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    }
    return urls;
}

// True only for families that came from a file in the user's folder; system families and the
// default alias have no entry there.
bool KivFontManager::canDeleteFamily(const QString& family) const { return !userFiles_.value(family).isEmpty(); }

void KivFontManager::deleteFamily(const QString& family) {
    // A copy, because the entry is removed from userFiles_ further down.
    const QList<QUrl> files = userFiles_.value(family);
    for (const KivFontRecord& record : recordsOfFamily(family)) registeredNames_.remove(record.postscriptName);
    for (const QUrl& url : files) {
        const QString path = url.toLocalFile();
        // Qt lets go of the font before its file is deleted. Dropping the id as well allows a file
        // imported later under the same path to be registered again.
        if (const auto id = registeredFonts_.constFind(path); id != registeredFonts_.cend()) {
            QFontDatabase::removeApplicationFont(*id);
            registeredFonts_.erase(id);
        }
        MVCoordinatedFileManager::defaultManager()->deleteFileAtURL(url, nullptr);
    }
    if (!files.isEmpty()) {
        userFiles_.remove(family);
        userFaces_.remove(family);
        records_.erase(std::remove_if(records_.begin(), records_.end(),
                                      [&](const KivFontRecord& r) { return r.familyName == family; }),
                       records_.end());
        // Erasing shifts the positions of later records, so the old index would point at wrong
        // ones. It is rebuilt backwards as in loadAllFonts, again letting the first record win.
        recordIndexByPostscriptName_.clear();
        for (qsizetype i = qsizetype(records_.size()) - 1; i >= 0; --i) {
            recordIndexByPostscriptName_.insert(records_[std::size_t(i)].postscriptName, i);
        }
        // The cached list is edited in place, so the folder need not be read again.
        if (userFamilies_) userFamilies_->removeAll(family);
    }
    NotificationCenter::defaultCenter()->postNotificationName(FontListDidChangeNotification);
}

// With no program configured there is no outside check, and the answer is Sound. Otherwise the
// calling thread waits for the program, up to a minute after its start.
KivFontManager::Check KivFontManager::sanitizerCheck(const QString& path) const {
    if (sources_.sanitizerProgram.isEmpty()) return Check::Sound;
    // In a child process: a font that crashes the checker cannot take the program with it.
    QProcess sanitizer;
    sanitizer.setProcessChannelMode(QProcess::MergedChannels);
    sanitizer.start(sources_.sanitizerProgram, {path});
    // A program that cannot be started says nothing about the font, so this is reported apart from
    // Unsound and leads to a different error message.
    if (!sanitizer.waitForStarted()) return Check::NotRun;
    if (!sanitizer.waitForFinished(60000)) {
        sanitizer.kill();
        // Waits for the killed process to end, because a QProcess should not be destroyed while
        // its program is running.
        sanitizer.waitForFinished();
        return Check::Unsound;
    }
    // A crash does not count as a normal exit, so it makes the font unsound whatever the exit
    // code.
    const bool sound = sanitizer.exitStatus() == QProcess::NormalExit && sanitizer.exitCode() == 0;
    return sound ? Check::Sound : Check::Unsound;
}

// Checks the file, copies it into the user's folder and refreshes. Failures before the copy reach
// the completion directly, before this function returns. The checks run from cheap to costly: file
// properties, then FreeType, then the external program.
void KivFontManager::importFromURL(const QUrl& url, Completion completion) {
    // The completion may be empty; wrapping it once spares each exit the test.
    const auto complete = [completion](const Error& error) {
        if (completion) completion(error);
    };
    const QString source = url.toLocalFile();
    const QFileInfo info(source);
    if (source.isEmpty() || !info.exists()) {
        return complete(importError(ErrorCodeUnreadableFile,
                                    QObject::tr("The font file “%1” could not be found.").arg(info.fileName()),
                                    source));
    }
    if (!info.isFile() || !info.isReadable() || info.size() > KivFontFileReader::MaximumFileSize) {
        return complete(importError(ErrorCodeUnreadableFile,
                                    QObject::tr("The font file “%1” could not be read.").arg(info.fileName()),
                                    source));
    }
    // The path is resolved first because facesInFile refuses links, so a link to a font can be
    // imported.
    const std::vector<KivFontFace> faces = KivFontFileReader::facesInFile(info.canonicalFilePath());
    // The external program runs only for a file in which FreeType found at least one usable face.
    // This also guarantees that faces.front() below exists.
    const Check check = faces.empty() ? Check::Unsound : sanitizerCheck(source);
    if (check == Check::NotRun) {
        return complete(importError(
            ErrorCodeUncheckable,
            QObject::tr("“%1” could not be checked: the font checker %2 is not installed.")
                .arg(info.fileName(), sources_.sanitizerProgram),
            source));
    }
    if (check == Check::Unsound) {
        return complete(importError(ErrorCodeNotAFont,
                                    QObject::tr("“%1” is not a font that can be used.").arg(info.fileName()),
                                    source));
    }
    const QString destination = QDir(usersFontsDirectory()).filePath(info.fileName());
    // A file of the same name or a known first face counts as already installed: the import
    // succeeds without copying or refreshing.
    if (QFileInfo::exists(destination) || fontExistsForPostscriptName(faces.front().postscriptName)) {
        return complete(Error());
    }
    QDir().mkpath(usersFontsDirectory());
    // The weak pointer keeps a pending copy from extending the manager's life; if the manager is
    // gone, the completion is still called. refresh() runs before the completion, so the caller
    // can look up the new font at once. The manager must be owned by a shared_ptr, or the pointer
    // is empty and no refresh follows.
    MVCoordinatedFileManager::defaultManager()->copyFileAtURL(
        url, QUrl::fromLocalFile(destination), [weak = weak_from_this(), complete](const Error& error) {
            if (error) return complete(error);
            if (const std::shared_ptr<KivFontManager> manager = weak.lock()) manager->refresh();
            complete(Error());
        });
}

// Names the numbers that formatOfFace gives; its 0, for a format it does not know, becomes
// "Unrecognized".
QString KivFontManager::formatNameForFormat(int format) {
    switch (format) {
    case 1: return QStringLiteral("OpenType PostScript");
    case 2: return QStringLiteral("OpenType TrueType");
    case 3: return QStringLiteral("TrueType");
    case 4: return QStringLiteral("PostScript");
    case 5: return QStringLiteral("Bitmap");
    default: return QStringLiteral("Unrecognized");
    }
}

// Cuts the family off the front: "DejaVu Sans Bold" in "DejaVu Sans" gives "Bold", and a full name
// equal to the family gives "Regular". A full name that does not begin with the family is used
// whole.
QString KivFontManager::typefaceNameForFullName(const QString& fullName, const QString& familyName) {
    QString name = fullName.startsWith(familyName) ? fullName.mid(familyName.size()).trimmed() : fullName;
    return name.isEmpty() ? QStringLiteral("Regular") : name;
}
