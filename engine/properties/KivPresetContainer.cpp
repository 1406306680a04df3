/*
 * Finds, opens, edits and saves the preset groups of one kind, each group being a file in a folder
 * named by folderName(). In a Library container the user works on a copy in the current-group
 * folder, and saving also mirrors that copy into the custom folder. Opening another group saves
 * the old one, deletes the working file, copies the new source in and drops the group in memory,
 * in that order; currentGroup() then reads the file again. Subclasses supply name(), folderName(),
 * type() and itemClass(), whose base versions throw. An empty URL stands for a missing folder or
 * file.
 */
#include "engine/properties/KivPresetContainer.h"

#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"

#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSFileManagerDirectory.h"
#include "foundation/NSStringUnique.h"
#include "foundation/NSURLFilename.h"
#include "foundation/NSURLUnique.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

// One setting shared by the containers: a map from a container's name() to the identifier of the
// group its working copy came from or was last saved as.
const QString KivPresetContainer::PresetGroupSourceIdentsKey = QStringLiteral("MVSettingPresetGroupSourceIdentsKey");

namespace {

// These prefixes begin the identifiers written to the user defaults, such as "custom/Soft".
// Changing either text would leave identifiers already stored without a match in
// groupDictByUniqId().
const QString BuiltinPrefix = QStringLiteral("builtint");
const QString CustomPrefix = QStringLiteral("custom");

// Guards the path held by bundleOverride(). Both are function-local statics, so they are ready
// even when a static initializer elsewhere asks for them.
std::mutex& bundleMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the path itself, so the caller must hold bundleMutex() for as long as
// it uses it. An empty path means that no override is set.
QString& bundleOverride() {
    static QString path;
    return path;
}

// An empty folder gives an empty URL, so a failed step passes through a chain of these calls.
// Without the test the component would be taken relative to the process's working directory.
QUrl childURL(const QUrl& folder, const QString& component) {
    if (folder.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(component));
}

// The folder URL when it exists as a folder, else empty.
QUrl existingFolder(const QUrl& url) {
    return !url.isEmpty() && QFileInfo(url.toLocalFile()).isDir() ? url : QUrl();
}

QString lastPathComponent(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

// Canonical paths resolve links and "..", so one folder reached by two routes still compares
// equal.
bool sameFolder(const QUrl& a, const QUrl& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return QFileInfo(a.toLocalFile()).canonicalFilePath() == QFileInfo(b.toLocalFile()).canonicalFilePath();
}

// Worked out from the path alone, so the file need not exist.
QUrl folderOf(const QUrl& url) {
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
}

bool fileExists(const QUrl& url) {
    return !url.isEmpty() && QFileInfo::exists(url.toLocalFile());
}

}  // namespace

// The folder beside the executable wins when it exists. When neither place exists it is still the
// one returned, and existingFolder() later turns it into an empty URL, which gives empty built-in
// lists.
QString KivPresetContainer::bundleResourcesDirectory() {
    const std::lock_guard<std::mutex> lock(bundleMutex());
    if (!bundleOverride().isEmpty()) return bundleOverride();
    // Built, the folder sits beside the executable; installed, under the
    // prefix's share folder ("bin/morvessan" and "share/morvessan/resources").
    const QDir executable(QCoreApplication::applicationDirPath());
    const QString beside = executable.filePath(QStringLiteral("resources"));
    const QString installed = QDir::cleanPath(executable.filePath(QStringLiteral("../share/morvessan/resources")));
    return !QFileInfo(beside).isDir() && QFileInfo(installed).isDir() ? installed : beside;
}

// An empty path removes the override. Folders are worked out anew at each call, so the change
// reaches later listings, while a group already open stays as it is.
void KivPresetContainer::setBundleResourcesDirectory(const QString& path) {
    const std::lock_guard<std::mutex> lock(bundleMutex());
    bundleOverride() = path;
}

KivPresetContainer::KivPresetContainer() = default;

// Callers may still hold shared pointers to these groups, so they are told to clean up here
// instead of waiting for their destructors. The members are tested directly, since currentGroup()
// would open a group just to close it.
KivPresetContainer::~KivPresetContainer() {
    cleanup();
    if (currentGroup_) currentGroup_->cleanup();
    if (currentAppGroup_) currentAppGroup_->cleanup();
    if (favouriteGroup_) favouriteGroup_->cleanup();
}

QString KivPresetContainer::description() const {
    return QStringLiteral("KivPresetContainer %1").arg(name());
}

// Always throws, which is what lets the hooks below end without a return statement. typeid(*this)
// gives the subclass, so the message names the class that lacks the override.
void KivPresetContainer::unimplemented(const char* operation) const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString className = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates with malloc, so the buffer goes back through free(), after
    // className has taken its own copy. On failure the pointer is null, which free() accepts.
    std::free(demangled);
    throw std::logic_error(QStringLiteral("%1: in %2").arg(QString::fromLatin1(operation), className).toStdString());
}

// The container is passed along as the object, so observers can tell which container changed.
void KivPresetContainer::postGroupChanged() {
    NotificationCenter::defaultCenter()->postNotificationName(KivPresetGroup::ChangedNotification, this);
}

// Hooks -----------------------------------------------------------------------------------------

QString KivPresetContainer::name() const {
    unimplemented("name");
}

QString KivPresetContainer::folderName() const {
    unimplemented("folderName");
}

KivPresetContainer::KivPresetContainerType KivPresetContainer::type() const {
    unimplemented("type");
}

const KivPresetItemClass& KivPresetContainer::itemClass() const {
    unimplemented("itemClass");
}

std::shared_ptr<KivPresetGroup> KivPresetContainer::groupWithURL(const QUrl& url) const {
    return KivPresetGroup::initWithURL(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL(url, itemClass());
}

// A failure goes to reportFailure() and no further; callers get no result to test.
void KivPresetContainer::saveNewGroup(KivPresetGroup& group) {
    Error error;
    if (!group.saveJSON(&error)) reportFailure(QStringLiteral("writing a new preset group"), error);
}

void KivPresetContainer::reportFailure(const QString& action, const Error& error) {
    qWarning().noquote() << "Presets:" << action << "failed:" << error.localizedDescription();
}

void KivPresetContainer::createDefaultGroupAtURL(const QUrl&) {
    unimplemented("createDefaultGroupAtURL");
}

void KivPresetContainer::importWithURL(const QUrl&, bool, Completion) {
    unimplemented("importWithURL:append:completion");
}

// The folder decides first, which also keeps this from running in circles: listing the built-in
// groups asks for each file's identifier, which comes back here and must be settled before the
// name test lists those groups again.
bool KivPresetContainer::isURLBuiltin(const QUrl& url) const {
    const QUrl folder = folderOf(url);
    if (sameFolder(folder, builtinContainersURL()) || sameFolder(folder, appBuiltinContainersURL())) return true;
    if (sameFolder(folder, customContainersURL())) return false;
    // A working copy or a parked file is the application's while it carries a built-in name.
    return groupNameExistsInBuiltinGroups(filename(url));
}

// Places ----------------------------------------------------------------------------------------

QUrl KivPresetContainer::builtinContainersURL() const {
    // Bundle folders are looked for and not created: a container without shipped presets gets an
    // empty URL here, and with it an empty group list.
    const QString presets = QDir(bundleResourcesDirectory()).filePath(rootContainersPath());
    return existingFolder(QUrl::fromLocalFile(QDir(presets).filePath(folderName())));
}

QUrl KivPresetContainer::appBuiltinContainersURL() const {
    const QDir presets(QDir(bundleResourcesDirectory()).filePath(rootContainersPath()));
    return existingFolder(QUrl::fromLocalFile(QDir(presets.filePath(rootAppContainersPath())).filePath(folderName())));
}

// Unlike the bundle folders, this one goes through createDirectoryAtURL(), so merely asking for
// the path can create it. The two getters below work the same way. The result is empty when the
// user folder is unknown.
QUrl KivPresetContainer::customContainersURL() const {
    const QUrl root = childURL(KivDirectoryUtility::userResourcesDirectory(), rootContainersPath());
    return createDirectoryAtURL(childURL(root, folderName()));
}

// The folder of the working copy. It is meant to hold one group file at a time, as
// currentGroupExistingFileURL() takes the first it finds.
QUrl KivPresetContainer::currentGroupFolderURL() const {
    const QUrl root = childURL(KivDirectoryUtility::applicationSupportDirectory(), rootCurrentContainersPath());
    return createDirectoryAtURL(childURL(root, folderName()));
}

QUrl KivPresetContainer::favouriteGroupFolderURL() const {
    const QUrl root = childURL(KivDirectoryUtility::userResourcesDirectory(), rootContainersPath());
    return createDirectoryAtURL(childURL(root, favouriteFolderName()));
}

QUrl KivPresetContainer::appGroupFileURL() const {
    return childURL(currentAppGroupFolderURL(), appGroupFileName() + QLatin1Char('.') + fileExtension());
}

QUrl KivPresetContainer::favouriteGroupFileURL() const {
    return childURL(favouriteGroupFolderURL(), favouriteGroupFileName() + QLatin1Char('.') + fileExtension());
}

// Group lists ------------------------------------------------------------------------------------

bool KivPresetContainer::canImportFileNamed(const QString& fileName) const {
    // Without a list of extensions nothing can be imported. The suffix is lowered before the
    // search, so "Soft.ABC" matches an entry "abc"; the entries must themselves be lower case.
    const auto extensions = importDocumentFileExtensions();
    if (!extensions) return false;
    const QString extension = QFileInfo(fileName).suffix().toLower();
    return !extension.isEmpty() && extensions->contains(extension);
}

QUrl KivPresetContainer::createDirectoryAtURL(const QUrl& url) {
    if (url.isEmpty()) return {};
    // The leading "::" picks the free function; without it this method would call itself.
    return ::createDirectoryAtURL(url);
}

// A missing file counts as 0 bytes, the same as an empty one.
quint64 KivPresetContainer::fileSizeAtURL(const QUrl& url) {
    const QFileInfo info(url.toLocalFile());
    return info.exists() ? quint64(info.size()) : 0;
}

// Lists the group files directly inside a folder, sorted by title. The prefix only sets the custom
// flag; the identifier comes from the file's place through groupUniqIdFromURL().
std::vector<KivPresetGroupDict> KivPresetContainer::groupsDictsInURL(const QUrl& folder, const QString& prefix) const {
    std::vector<KivPresetGroupDict> dicts;
    if (folder.isEmpty()) return dicts;
    const QString extension = fileExtension();
    const QFileInfoList entries = QDir(folder.toLocalFile()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The comparison is case-sensitive and looks at the last suffix, so the ".copying" files
        // of replaceWithCopy() are passed over.
        if (entry.suffix() != extension) continue;
        const QUrl url = QUrl::fromLocalFile(entry.absoluteFilePath());
        // Title and file name are the same text here. completeBaseName() drops just the last
        // suffix, so "Soft.v2.abc" is listed as "Soft.v2".
        const QString title = entry.completeBaseName();
        dicts.push_back({url, groupUniqIdFromURL(url), title, title, prefix == CustomPrefix});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so titles that differ only in case keep the order of the folder listing.
    std::stable_sort(dicts.begin(), dicts.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    return dicts;
}

std::vector<KivPresetGroupDict> KivPresetContainer::builtinGroupsDicts() const {
    return groupsDictsInURL(builtinContainersURL(), QStringLiteral("builtin"));
}

std::vector<KivPresetGroupDict> KivPresetContainer::appBuiltinGroupsDicts() const {
    return groupsDictsInURL(appBuiltinContainersURL(), QStringLiteral("appbuiltin"));
}

std::vector<KivPresetGroupDict> KivPresetContainer::customGroupsDicts() const {
    return groupsDictsInURL(customContainersURL(), CustomPrefix);
}

// Built-in groups come first, then custom ones, each part sorted by itself; deleteCurrentGroup()
// picks the next group by this order. The groups of the application folder are left out.
std::vector<KivPresetGroupDict> KivPresetContainer::allGroupsDicts() const {
    std::vector<KivPresetGroupDict> all = builtinGroupsDicts();
    const std::vector<KivPresetGroupDict> custom = customGroupsDicts();
    all.insert(all.end(), custom.begin(), custom.end());
    return all;
}

// A custom group "Soft" gives "custom/Soft". The text depends on the file's place and name, not on
// its content, so renaming a group changes its identifier.
QString KivPresetContainer::groupUniqIdFromURL(const QUrl& url) const {
    return (isURLBuiltin(url) ? BuiltinPrefix : CustomPrefix) + QLatin1Char('/') + filename(url);
}

// An exact identifier wins over the older form. For "builtint/Soft" with no built-in Soft, the
// second pass looks for a custom group of that name.
std::optional<KivPresetGroupDict> KivPresetContainer::groupDictByUniqId(const QString& uniqId) const {
    const std::vector<KivPresetGroupDict> all = allGroupsDicts();
    for (const auto& dict : all)
        if (dict.uniqId == uniqId) return dict;
    // Earlier versions gave custom groups built-in identifiers.
    const QString legacy = BuiltinPrefix + QLatin1Char('/');
    if (uniqId.startsWith(legacy)) {
        const QString name = uniqId.mid(legacy.size());
        for (const auto& dict : all)
            if (dict.custom && dict.filename == name) return dict;
    }
    return std::nullopt;
}

std::optional<KivPresetGroupDict> KivPresetContainer::buildintGroupDictByName(const QString& name) const {
    for (const auto& dict : builtinGroupsDicts())
        if (dict.filename == name) return dict;
    return std::nullopt;
}

std::optional<KivPresetGroupDict> KivPresetContainer::groupDictByName(const QString& name,
                                                                     const std::vector<KivPresetGroupDict>& array) {
    for (const auto& dict : array)
        if (dict.title == name) return dict;
    return std::nullopt;
}

bool KivPresetContainer::groupName(const QString& name, const std::vector<KivPresetGroupDict>& dicts) {
    return std::any_of(dicts.begin(), dicts.end(), [&](const auto& dict) { return dict.filename == name; });
}

bool KivPresetContainer::groupNameExistsInBuiltinGroups(const QString& name) const {
    return groupName(name, builtinGroupsDicts());
}

bool KivPresetContainer::groupNameExistsInCustomGroups(const QString& name) const {
    return groupName(name, customGroupsDicts());
}

// Opens the current group if none is open, so unlike the const tests above it can create the
// working file.
bool KivPresetContainer::currentGroupNameExistsInUsersGroups() {
    return groupNameExistsInCustomGroups(currentFileName());
}

// The group titled defaultBuiltintGroupName(), else the first by title; empty when no built-in
// group exists.
QUrl KivPresetContainer::defaultBuiltinGroupURL() const {
    const std::vector<KivPresetGroupDict> builtin = builtinGroupsDicts();
    if (builtin.empty()) return {};
    if (const auto named = groupDictByName(defaultBuiltintGroupName(), builtin)) return named->url;
    return builtin.front().url;
}

bool KivPresetContainer::defaultBuiltinGroupExists() const {
    return !builtinContainersURL().isEmpty() && !builtinGroupsDicts().empty();
}

QUrl KivPresetContainer::appBuiltinGroupURL() const {
    const auto dict = groupDictByName(appGroupFileName(), appBuiltinGroupsDicts());
    return dict ? dict->url : QUrl();
}

bool KivPresetContainer::appBuiltinGroupExists() const {
    return !appBuiltinContainersURL().isEmpty() && !appBuiltinGroupURL().isEmpty();
}

bool KivPresetContainer::customSingleGroupExists() const {
    return customGroupsDicts().size() == 1;
}

// With no custom group or several there is no single file to name, so the URL is that of a custom
// file called like the default built-in group, whether or not it exists.
QUrl KivPresetContainer::customSingleGroupFileURL() const {
    const std::vector<KivPresetGroupDict> custom = customGroupsDicts();
    if (custom.size() == 1) return custom.front().url;
    return childURL(customContainersURL(), lastPathComponent(defaultBuiltinGroupURL()));
}

// Hidden files count too, so a group whose name begins with a dot is found. Sorting by name makes
// the choice repeatable if the folder holds several files.
QUrl KivPresetContainer::currentGroupExistingFileURL() const {
    const QUrl folder = currentGroupFolderURL();
    if (folder.isEmpty()) return {};
    const QFileInfoList entries =
        QDir(folder.toLocalFile()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.suffix() == fileExtension()) return QUrl::fromLocalFile(entry.absoluteFilePath());
    return {};
}

bool KivPresetContainer::appGroupFileExists() const {
    return fileExists(appGroupFileURL());
}

bool KivPresetContainer::favouriteGroupFileExists() const {
    return fileExists(favouriteGroupFileURL());
}

// The custom mirror has the working copy's file name, so the two are paired by name alone. Ask for
// this URL again after a save that renames the group.
QUrl KivPresetContainer::usersGroupURLForSaving() {
    return childURL(customContainersURL(), lastPathComponent(currentGroup()->url()));
}

QUrl KivPresetContainer::currentGroupURLInCustomDirectory() {
    const auto dict = groupDictByName(currentFileName(), customGroupsDicts());
    return dict ? dict->url : QUrl();
}

// The current group ----------------------------------------------------------------------------------

QString KivPresetContainer::currentFileName() {
    return filename(currentGroup()->url());
}

// Opens the group on first use and keeps it until invalidateCurrentGroup(). The container's type
// decides which file is read and whether rows can be selected.
std::shared_ptr<KivPresetGroup> KivPresetContainer::currentGroup() {
    if (currentGroup_) return currentGroup_;
    switch (type()) {
    case OptionList: {
        // Shipped rows are read in place. Without them createCurrentGroup() ends in
        // createEmptyCurrentGroup(), where the subclass writes the rows itself.
        const QUrl url = builtinGroupsDicts().empty() ? createCurrentGroup() : defaultBuiltinGroupURL();
        currentGroup_ = groupWithURL(url);
        currentGroup_->setSupportsItemsSelection(false);
        break;
    }
    case BuiltinMergedWithCustom:
        // The custom rows join the built-in group in memory; the custom group object is needed
        // just for that and is cleaned up at once.
        currentGroup_ = groupWithURL(defaultBuiltinGroupURL());
        if (customSingleGroupExists()) {
            const auto custom = groupWithURL(customSingleGroupFileURL());
            currentGroup_->mergeWithGroup(*custom);
            custom->cleanup();
        }
        currentGroup_->setSupportsItemsSelection(true);
        break;
    case Library: {
        // The URL is settled first, because that step may create the working file which the next
        // call looks for. Neither step may call currentGroup(): currentGroup_ is still null here,
        // so the opening would start over.
        const QUrl url = currentGroupURL();
        copyCurrentExistingGroupToCustomDirectoryIfNotExist();
        currentGroup_ = groupWithURL(url);
        currentGroup_->setSupportsItemsSelection(true);
        // Sent after currentGroup_ is set, so an observer that asks for the current group gets
        // this one and does not open it again.
        postGroupChanged();
        break;
    }
    }
    return currentGroup_;
}

// The member is emptied before deselect() and cleanup() run, so code they reach no longer finds
// the old group here. The working file stays, but changes not yet saved are gone with the object,
// so save first to keep them.
void KivPresetContainer::invalidateCurrentGroup() {
    if (!currentGroup_) return;
    const auto group = std::move(currentGroup_);
    currentGroup_.reset();
    group->deselect();
    group->cleanup();
}

// An existing working copy is used as it is, so saved edits survive a restart; a new one is made
// only when the folder holds none.
QUrl KivPresetContainer::currentGroupURL() {
    const QUrl existing = currentGroupExistingFileURL();
    return existing.isEmpty() ? createCurrentGroup() : existing;
}

QUrl KivPresetContainer::createCurrentGroup() {
    return defaultBuiltinGroupExists() ? createCurrentGroupFromURL(defaultBuiltinGroupURL()) : createEmptyCurrentGroup();
}

// Makes a working copy of a group and refuses when a file of that name is already there, so the
// old working file must be deleted first. An empty result means that no copy was made.
QUrl KivPresetContainer::createCurrentGroupFromURL(const QUrl& url) {
    const QUrl copy = childURL(currentGroupFolderURL(), lastPathComponent(url));
    if (copy.isEmpty() || url.isEmpty() || fileExists(copy) || !QFile::copy(url.toLocalFile(), copy.toLocalFile()))
        return {};
    // The identifier recorded is that of the source, for example "builtint/Soft" for a shipped
    // group, and not that of the copy.
    updateStoredIdentWithURL(url);
    invalidateCurrentGroup();
    return copy;
}

// The file is named after the folder. Writing the rows is left to createDefaultGroupAtURL(), whose
// base version throws.
QUrl KivPresetContainer::createEmptyCurrentGroup() {
    const QUrl url = childURL(currentGroupFolderURL(), folderName() + QLatin1Char('.') + fileExtension());
    if (url.isEmpty()) return {};
    createDefaultGroupAtURL(url);
    return url;
}

void KivPresetContainer::deleteCurrentGroupFile() {
    const QUrl existing = currentGroupExistingFileURL();
    if (!existing.isEmpty()) QFile::remove(existing.toLocalFile());
}

// The setting holds the entries of other containers too, so the whole map is read, one entry
// changed and the whole map written back.
void KivPresetContainer::updateStoredIdentWithURL(const QUrl& url) {
    const auto defaults = UserDefaults::standardUserDefaults();
    QVariantMap idents = defaults->objectForKey(PresetGroupSourceIdentsKey).toMap();
    idents.insert(name(), groupUniqIdFromURL(url));
    defaults->setObject(idents, PresetGroupSourceIdentsKey);
}

QString KivPresetContainer::storedIdent() const {
    return UserDefaults::standardUserDefaults()->objectForKey(PresetGroupSourceIdentsKey).toMap().value(name()).toString();
}

// Saves the group and, for a Library, mirrors the working file into the custom folder. A group
// that still carries a built-in name is renamed on the way: "Soft" becomes "Soft Modified", so the
// shipped group keeps its name to itself.
bool KivPresetContainer::saveCurrentGroup(Error* error) {
    const auto group = currentGroup();
    // A group with canSave() false counts as saved, so callers that save before switching go on.
    if (!group->canSave()) return true;
    if (type() != Library) return group->saveJSON(error);

    const QString current = filename(group->url());
    // For a name no built-in group has, the result is the group's own URL. A different name
    // therefore means that the group still bears a built-in one.
    const QUrl target = currentGroupURLForSavingWithURL(group->url(), true);
    // The custom copy of a working copy read with losses holds what could not be
    // read too: it is kept beside the mirror that replaces it.
    const QUrl custom = usersGroupURLForSaving();
    // Only the same-name case can replace a custom file, as a new name is chosen to be free in the
    // custom folder. If the old copy cannot be set aside, nothing is written.
    if (group->hasUnreadContent() && filename(target) == current && fileExists(custom) &&
        !KivPresetGroup::setFileAside(custom.toLocalFile())) {
        return Error::fill(error, Error(KivPresetGroup::ErrorDomain, KivPresetGroup::WriteError,
                                        {{Error::LocalizedDescriptionKey,
                                          QStringLiteral("The preset group \"%1\" was not saved: its custom copy "
                                                         "could not be kept.")
                                              .arg(current)}}));
    }
    if (filename(target) == current) {
        if (!group->saveJSON(error)) return false;
        copyCurrentGroupToCustomDirectory();
        return true;
    }
    // A group taken from a built-in group becomes a custom group of its own.
    group->renameTo(filename(target));
    // The target lies in the working folder, so its name decides the identifier: with no built-in
    // group called "Soft Modified", it becomes "custom/Soft Modified".
    updateStoredIdentWithURL(target);
    if (!group->saveJSON(error)) return false;
    // The mirror is a copy of the file on disk, so it has to follow a successful saveJSON().
    copyCurrentGroupToCustomDirectory();
    postGroupChanged();
    return true;
}

// Picks a free name by looking in the custom folder, where the mirror goes, but returns it in the
// working folder. A built-in "Soft" gives "Soft Modified", or "Soft Modified 2" if that is taken.
// With overwriting allowed, a name not built in comes back unchanged; without it, an imported
// "Ink" beside a custom "Ink" becomes "Ink 2".
QUrl KivPresetContainer::currentGroupURLForSavingWithURL(const QUrl& url, bool allowOverwriteInCustomDirectory) {
    const QString name = filename(url);
    QString base = name;
    if (groupNameExistsInBuiltinGroups(name)) base = name + QStringLiteral(" Modified");
    else if (allowOverwriteInCustomDirectory) return url;
    base = safeFilename(base);

    const QDir custom(customContainersURL().toLocalFile());
    const QString extension = QLatin1Char('.') + fileExtension();
    QString candidate = base;
    // The plain name is tried before any number, hence the start at 2.
    for (int counter = 2; QFileInfo::exists(custom.filePath(candidate + extension)); ++counter)
        candidate = QStringLiteral("%1 %2").arg(base).arg(counter);
    return childURL(currentGroupFolderURL(), candidate + extension);
}

// Replaces the destination in one step: the copy is made under a temporary name in the same
// folder, so the rename stays on one file system and a reader meets either the old file or the
// complete new one. A failed copy leaves the old file alone.
bool KivPresetContainer::replaceWithCopy(const QString& source, const QString& destination) {
    const QFileInfo target(destination);
    const QString temporary = target.dir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".copying"));
    // QFile::copy() refuses to overwrite, so a leftover from an interrupted run would make the
    // copy fail.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary)) return false;
    // On POSIX systems std::rename() replaces an existing file, whereas QFile::rename() would
    // refuse.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The stored identifier moves to the custom group only once the file is in place there.
void KivPresetContainer::copyCurrentGroupToCustomDirectory() {
    const QUrl custom = usersGroupURLForSaving();
    if (custom.isEmpty()) return;
    if (replaceWithCopy(currentGroup()->url().toLocalFile(), custom.toLocalFile())) updateStoredIdentWithURL(custom);
}

// Gives a working copy that has no custom file its mirror, so it shows up in the group list. It
// works from the file and not from currentGroup(), which calls it while opening. A built-in name
// gets no mirror, and an existing custom file is left alone.
void KivPresetContainer::copyCurrentExistingGroupToCustomDirectoryIfNotExist() {
    const QUrl existing = currentGroupExistingFileURL();
    if (existing.isEmpty() || groupNameExistsInBuiltinGroups(filename(existing))) return;
    const QUrl custom = childURL(customContainersURL(), lastPathComponent(existing));
    if (custom.isEmpty() || fileExists(custom)) return;
    if (QFile::copy(existing.toLocalFile(), custom.toLocalFile())) updateStoredIdentWithURL(custom);
}

// The working file must go before the copy is made, which refuses an existing one, and the group
// in memory before currentGroup(), which would return the old one. False is returned only when the
// save was asked for and failed.
bool KivPresetContainer::switchToGroupWithURL(const QUrl& url, bool saveFirst, Error* error) {
    if (saveFirst && !saveCurrentGroup(error)) return false;
    deleteCurrentGroupFile();
    createCurrentGroupFromURL(url);
    // Called here as well, since createCurrentGroupFromURL() returns before its own call when no
    // copy was made.
    invalidateCurrentGroup();
    currentGroup()->setSupportsItemsSelection(true);
    return true;
}

bool KivPresetContainer::changeGroupWithURL(const QUrl& url, Error* error) {
    return switchToGroupWithURL(url, true, error);
}

bool KivPresetContainer::canDeleteCurrentGroup() {
    return !groupNameExistsInBuiltinGroups(currentFileName());
}

QString KivPresetContainer::currentGroupName() {
    return currentFileName();
}

// Works by way of the custom file: save, rename the mirror, then open it as the current group. A
// blank name, the present name and names used in either list are ignored without a message.
void KivPresetContainer::renameCurrentGroupTo(const QString& requested) {
    if (requested.trimmed().isEmpty()) return;
    const QString newName = safeFilename(requested.trimmed());
    if (newName == currentFileName() || groupNameExistsInBuiltinGroups(newName) ||
        groupNameExistsInCustomGroups(newName))
        return;
    if (!saveCurrentGroup()) return;
    // Looked up after the save, which may have given the group a new name, such as "Soft
    // Modified", along with its first custom file.
    const QUrl custom = currentGroupURLInCustomDirectory();
    const QUrl target = childURL(customContainersURL(), newName + QLatin1Char('.') + fileExtension());
    if (!fileExists(custom) || target.isEmpty() || fileExists(target)) return;
    Error error;
    if (QFile::rename(custom.toLocalFile(), target.toLocalFile()) && !changeGroupWithURL(target, &error))
        reportFailure(QStringLiteral("opening the renamed group"), error);
}

// Deletes the custom file and the working copy, then opens a neighbour. A group without a custom
// file, such as an untouched built-in one, is left alone.
void KivPresetContainer::deleteCurrentGroup() {
    const QString current = currentFileName();
    if (!groupNameExistsInCustomGroups(current)) return;
    currentGroup()->deselect();

    // The neighbour is chosen while the group is still listed. With groups A, B and C, deleting B
    // opens C, and deleting C opens B. It stays empty when the list holds no other group.
    const std::vector<KivPresetGroupDict> all = allGroupsDicts();
    std::optional<QUrl> next;
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& dict) { return dict.filename == current; });
    if (it != all.end()) {
        if (it + 1 != all.end()) next = (it + 1)->url;
        else if (it != all.begin()) next = (it - 1)->url;
    }

    const QUrl custom = currentGroupURLInCustomDirectory();
    if (fileExists(custom) && !QFile::remove(custom.toLocalFile())) return;
    deleteCurrentGroupFile();
    // The deleted group is not saved again on the way out: that would bring it back.
    invalidateCurrentGroup();
    if (next) {
        Error error;
        if (!switchToGroupWithURL(*next, false, &error)) reportFailure(QStringLiteral("opening the next group"), error);
    } else {
        // With no neighbour, currentGroup() makes a fresh working file through
        // createCurrentGroup().
        currentGroup();
    }
}

void KivPresetContainer::duplicateCurrentGroup() {
    if (!saveCurrentGroup()) return;
    // Asked for after the save, which can rename the group and so change its file.
    const QUrl working = currentGroup()->url();
    const QUrl copy = uniqueFileURL(currentFileName(), QStringLiteral("copy"), QFileInfo(working.toLocalFile()).suffix(),
                                    customContainersURL(), false, false);
    if (copy.isEmpty() || fileExists(copy)) return;
    Error error;
    if (QFile::copy(working.toLocalFile(), copy.toLocalFile()) && !changeGroupWithURL(copy, &error))
        reportFailure(QStringLiteral("opening the duplicated group"), error);
}

void KivPresetContainer::createEmptyGroup() {
    if (!saveCurrentGroup()) return;
    const QUrl url = uniqueFileURL(QStringLiteral("Group"), QFileInfo(currentGroup()->url().toLocalFile()).suffix(),
                                   customContainersURL(), false, false);
    if (url.isEmpty() || fileExists(url)) return;
    QSaveFile file(url.toLocalFile());
    // An empty JSON array is a group without rows. QSaveFile puts the file in place at commit(),
    // so a short write leaves no partial group in the list.
    if (!file.open(QIODevice::WriteOnly) || file.write("[]") != 2 || !file.commit()) return;
    Error error;
    if (!changeGroupWithURL(url, &error)) reportFailure(QStringLiteral("opening the new group"), error);
}

// Goes back to the default built-in group by deleting the working file, so that currentGroup()
// creates it anew. Custom files are not deleted, so a group saved there can still be opened from
// the list.
void KivPresetContainer::restoreOriginals() {
    Error error;
    if (!saveCurrentGroup(&error)) reportFailure(QStringLiteral("saving the group before restoring the originals"), error);
    deleteCurrentGroupFile();
    invalidateCurrentGroup();
    currentGroup();
}

// The application group and the favourites ---------------------------------------------------------

std::shared_ptr<KivPresetGroup> KivPresetContainer::currentAppGroup() {
    // A Library works on its own copy of the application group; the other types read the shipped
    // file directly.
    if (currentAppGroup_) return currentAppGroup_;
    currentAppGroup_ = groupWithURL(type() == Library ? currentAppGroupURL() : appBuiltinGroupURL());
    // currentAppGroup_ is already set, so this step can ask for currentAppGroup() itself without
    // recursing.
    addMissingItemsToCurrentAppGroupIfNecessary();
    return currentAppGroup_;
}

void KivPresetContainer::invalidateCurrentAppGroup() {
    if (currentAppGroup_) currentAppGroup_->cleanup();
    currentAppGroup_.reset();
}

// Opens the shipped group afresh at each call and keeps no reference, so it stays apart from the
// group currentAppGroup() returns.
std::shared_ptr<KivPresetGroup> KivPresetContainer::defaultAppGroup() const {
    return groupWithURL(appBuiltinGroupURL());
}

QUrl KivPresetContainer::currentAppGroupURL() {
    return appGroupFileExists() ? appGroupFileURL() : createAppGroup();
}

QUrl KivPresetContainer::createAppGroup() {
    return appBuiltinGroupExists() ? createCurrentAppGroupFromURL(appBuiltinGroupURL()) : createEmptyCurrentAppGroup();
}

// Follows createCurrentGroupFromURL() but records no identifier; the copy is named by
// appGroupFileName() whatever the source is called.
QUrl KivPresetContainer::createCurrentAppGroupFromURL(const QUrl& url) {
    const QUrl copy = appGroupFileURL();
    if (copy.isEmpty() || url.isEmpty() || fileExists(copy) || !QFile::copy(url.toLocalFile(), copy.toLocalFile()))
        return {};
    invalidateCurrentAppGroup();
    return copy;
}

QUrl KivPresetContainer::createEmptyCurrentAppGroup() {
    const QUrl url = appGroupFileURL();
    if (url.isEmpty()) return {};
    createDefaultGroupAtURL(url);
    return url;
}

std::shared_ptr<KivPresetGroup> KivPresetContainer::favouriteGroup() {
    if (!favouriteGroup_) favouriteGroup_ = groupWithURL(currentFavouriteGroupURL());
    return favouriteGroup_;
}

QUrl KivPresetContainer::currentFavouriteGroupURL() {
    return favouriteGroupFileExists() ? favouriteGroupFileURL() : createFavouriteGroup();
}

// Favourites have no shipped source, so an empty group is written the first time they are asked
// for.
QUrl KivPresetContainer::createFavouriteGroup() {
    const QUrl url = favouriteGroupFileURL();
    if (url.isEmpty()) return {};
    saveNewGroup(*emptyGroupWithURL(url));
    return url;
}

// Parking ---------------------------------------------------------------------------------------------

void KivPresetContainer::storeCurrentGroupInCacheWithKey(const QString& key) {
    // Parking moves the working file to the temporary folder under a name made from the key and
    // the file name, as "tab_Soft.abc" for the key "tab". The map keeps the group object alive,
    // and currentGroup_ still points to it until another group is opened.
    const auto group = currentGroup();
    cachedGroups_[key] = group;
    const QUrl working = group->url();
    const QString temporary = KivDirectoryUtility::temporaryDirectory().toLocalFile();
    if (temporary.isEmpty()) return;
    const QString parked =
        QDir(temporary).filePath(safeFilename(QStringLiteral("%1_%2").arg(key, lastPathComponent(working))));
    // QFile::rename() does not overwrite, so a file left by an earlier parking under this name is
    // removed first.
    QFile::remove(parked);
    QFile::rename(working.toLocalFile(), parked);
    // Both URLs are remembered: the first to fetch the file back, the second to name it again and
    // to recognise the group in changeToCachedGroupWithGroupDict().
    group->setCachedUrl(QUrl::fromLocalFile(parked));
    group->setCachedOriginalUrl(working);
}

// Returns false before switching when the key is unknown or the save fails. The entry stays in the
// map afterwards, so the same key can be used again.
bool KivPresetContainer::changeToCachedGroupWithKey(const QString& key) {
    const auto it = cachedGroups_.find(key);
    if (it == cachedGroups_.end()) return false;
    const auto parked = it->second;
    // The group being left is saved before the parked one takes its place.
    if (currentGroup_ != parked && !saveCurrentGroup()) return false;
    if (currentGroup_ && currentGroup_ != parked) currentGroup_->cleanup();
    currentGroup_ = parked;
    // The file of the group being left is deleted before the parked one moves in, so that
    // currentGroupExistingFileURL() does not pick the old one.
    deleteCurrentGroupFile();

    // Only the name is taken from the original URL; the folder is worked out again.
    const QUrl back = childURL(currentGroupFolderURL(), lastPathComponent(parked->cachedOriginalUrl()));
    QFile::remove(back.toLocalFile());
    if (!QFile::rename(parked->cachedUrl().toLocalFile(), back.toLocalFile())) {
        // The parked file came back before: the group in memory is the copy to keep.
        Error error;
        if (!parked->saveJSON(&error))
            qWarning().noquote() << "The preset group" << back.toLocalFile()
                                 << "could not be written back:" << error.localizedDescription();
    }
    updateStoredIdentWithURL(parked->url());
    postGroupChanged();
    return true;
}

bool KivPresetContainer::changeToCachedGroupWithGroupDict(const KivPresetGroupDict& groupDict) {
    // The original URL lies in the working folder, so the group's name decides whether its
    // identifier reads as built-in or custom, and it can then match that of a group list entry.
    for (const auto& [key, group] : cachedGroups_)
        if (groupUniqIdFromURL(group->cachedOriginalUrl()) == groupDict.uniqId) return changeToCachedGroupWithKey(key);
    return false;
}

// Items, clipboard and default item --------------------------------------------------------------------

void KivPresetContainer::copyToClipboard(const std::shared_ptr<KivPresetItem>& item) {
    // The container keeps the result of copyItem() and not the row itself, so it can clean up its
    // clipboard without touching the group. A null item empties the clipboard.
    if (clipboardItem_) clipboardItem_->cleanup();
    clipboardItem_ = item ? item->copyItem() : nullptr;
}

void KivPresetContainer::useAsDefault(const std::shared_ptr<KivPresetItem>& item) {
    if (defaultItem_) defaultItem_->cleanup();
    defaultItem_ = item ? item->copyItem() : nullptr;
}

void KivPresetContainer::copySelectedItemToClipboard() {
    if (const auto selected = currentGroup()->selectedItemForActiveTool()) copyToClipboard(selected);
}

void KivPresetContainer::pasteItemFromClipboard() {
    // Each paste adds a further copy, so the clipboard item does not become a row itself and can
    // be pasted again.
    if (clipboardItem_) currentGroup()->addItem(clipboardItem_->copyItem());
}

void KivPresetContainer::deleteSelectedItem() {
    const auto group = currentGroup();
    const auto selected = group->selectedItemForActiveTool();
    if (!selected) return;
    const auto& items = group->items();
    // The group deletes by index, so the selected row is looked up by pointer; another row with
    // equal content is not mistaken for it.
    const auto it = std::find(items.begin(), items.end(), selected);
    if (it != items.end()) group->deleteItemAtIndex(it - items.begin());
}

void KivPresetContainer::overwriteSelectedWithItem(const std::shared_ptr<KivPresetItem>& item) {
    const auto group = currentGroup();
    const auto selected = group->selectedItemForActiveTool();
    if (!selected || !item) return;
    const auto& items = group->items();
    const auto it = std::find(items.begin(), items.end(), selected);
    if (it != items.end()) group->replaceItemAtIndex(it - items.begin(), item);
}

bool KivPresetContainer::canOverwriteSelected() {
    return currentGroup()->isAnyItemSelectedForActiveTool();
}

// Import -------------------------------------------------------------------------------------------------

void KivPresetContainer::importMorvessanFileWithURL(const QUrl& url, bool append, Completion completion) {
    // Appending merges the file's rows into the current group, while replacing makes the file a
    // group of its own. The completion may be empty, so it is tested here once for the exits
    // below.
    const auto finish = [completion](const Error& error) {
        if (completion) completion(error);
    };
    if (append) {
        // Created empty and then loaded by an explicit call, which gives access to the read error.
        // The merge goes ahead whatever load() reports.
        const auto imported = KivPresetGroup::initEmptyWithURL(url, itemClass());
        Error readError;
        imported->load(&readError);
        const auto group = currentGroup();
        group->mergeWithGroup(*imported);
        imported->cleanup();
        group->groupChanged();
        Error saveError;
        const bool saved = saveCurrentGroup(&saveError);
        // A save error takes precedence; the read error is passed on when the save went well.
        finish(saved ? readError : saveError);
        return;
    }

    Error saveError;
    // The old rows have to be saved before the working file is deleted, so a failed save ends the
    // import here.
    if (!saveCurrentGroup(&saveError)) {
        finish(saveError);
        return;
    }
    const QUrl working = currentGroup()->url();
    currentGroup()->deselect();
    // The file steps may finish after the container is gone, so they hold it weakly; in that case
    // they stop and the completion is not called. This needs a container owned by a shared_ptr.
    const std::weak_ptr<KivPresetContainer> weak = weak_from_this();
    const auto manager = MVCoordinatedFileManager::defaultManager();
    manager->deleteFileAtURL(working, [weak, manager, url, finish](const Error&) {
        const auto self = weak.lock();
        if (!self) return;
        // Overwriting is off, so an imported file whose name a built-in or custom group already
        // has gets a name of its own.
        const QUrl target = self->currentGroupURLForSavingWithURL(url, false);
        manager->copyFileAtURL(url, target, [weak, finish](const Error& copyError) {
            const auto self = weak.lock();
            if (!self) return;
            // The group in memory still describes the deleted file. It is dropped so that
            // currentGroup() reads the copied one, which is then mirrored and announced. These
            // steps also run after a failed copy; with the folder empty, currentGroup() then
            // creates a default working file.
            self->invalidateCurrentGroup();
            self->currentGroup();
            self->copyCurrentGroupToCustomDirectory();
            self->postGroupChanged();
            finish(copyError);
        });
    });
}

// First half of an import in two steps: it notes the row count, the caller then adds rows at the
// end of the current group, and finishImportWithAppend() tells old from new by that count.
void KivPresetContainer::prepareToImportWithURL(const QUrl& url) {
    importURL_ = url;
    itemsCountBeforeImport_ = quint64(currentGroup()->count());
    Error error;
    if (!saveCurrentGroup(&error)) reportFailure(QStringLiteral("saving the group before an import"), error);
}

void KivPresetContainer::finishImportWithAppend(bool append) {
    const auto group = currentGroup();
    // No more rows than before means that nothing was added, and the group stays as it is.
    if (quint64(group->count()) <= itemsCountBeforeImport_) return;
    if (append) {
        Error error;
        if (!saveCurrentGroup(&error)) reportFailure(QStringLiteral("saving the imported presets"), error);
        return;
    }
    // New rows follow the old ones: with 10 rows before and 14 now, the first 10 are erased and
    // the 4 imported ones stay.
    auto& items = group->mutableItems();
    items.erase(items.begin(), items.begin() + qsizetype(itemsCountBeforeImport_));
    // The remaining rows take the imported file's name, made unique, so the mirror does not go
    // over the custom file of the earlier group.
    const QUrl target = currentGroupURLForSavingWithURL(importURL_, false);
    group->renameTo(filename(target));
    // The rows were erased straight from the list, so the change has to be announced by hand.
    group->groupChanged();
    group->deselect();
    // Saved directly and not through saveCurrentGroup(), as the name has already been chosen
    // above. On failure no mirror is written and no notification sent.
    if (!group->saveJSON()) return;
    copyCurrentGroupToCustomDirectory();
    postGroupChanged();
}
