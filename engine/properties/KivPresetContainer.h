#pragma once

#include "engine/properties/KivPresetGroupDict.h"

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KivPresetGroup;
class KivPresetItem;
class KivPresetItemClass;

// One kind of preset: a fixed option list or a library (brushes, colours,
// tools ...). It knows where its groups live — built-in groups in the bundle's
// "Presets" folder, the user's custom groups, the working copy of the group in
// use, a favourites file — lists them, keeps the current group (for a library a
// working copy mirrored into the custom folder on every save), and offers the
// clipboard, the default item and the import of group files.
//
// Group identifiers are "builtint/<name>" for groups of the application and
// "custom/<name>" for the user's, so a custom group named like a built-in one
// stays itself; an identifier "builtint/<name>" stored by earlier versions for
// a custom group still finds it when no built-in group has that name.
//
// A save that fails is reported and stops whatever would have replaced or
// mirrored the working copy, so unsaved work is never dropped with it.
//
// Containers are held by shared pointers: a replacing import finishes later and
// does nothing once its container has gone.
class KivPresetContainer : public std::enable_shared_from_this<KivPresetContainer> {
public:
    // The kind of a container.
    enum KivPresetContainerType {
        OptionList = 0,               // read from the list's built-in group; never a working copy
        BuiltinMergedWithCustom = 1,  // the built-in group with the single custom group merged in
        Library = 2,                  // a working copy mirrored into the custom folder
    };
    using Completion = std::function<void(const Error& error)>;

    // The settings dictionary: container name → id of the group the working copy came from.
    static const QString PresetGroupSourceIdentsKey;  // "MVSettingPresetGroupSourceIdentsKey"

    // The bundle's resource folder, which holds "Presets": the program's
    // "resources" folder beside its executable, or the installed program's
    // "share/morvessan/resources", unless set (tests set it).
    static QString bundleResourcesDirectory();
    static void setBundleResourcesDirectory(const QString& path);

    KivPresetContainer();
    virtual ~KivPresetContainer();
    KivPresetContainer(const KivPresetContainer&) = delete;
    KivPresetContainer& operator=(const KivPresetContainer&) = delete;
    virtual void cleanup() {}
    QString description() const;

    // Hooks of the kinds; those without a base value throw std::logic_error("<op>: in <class>").
    virtual QString name() const;
    virtual QString folderName() const;
    virtual KivPresetContainerType type() const;
    virtual const KivPresetItemClass& itemClass() const;
    // The group class: a group of it read from the URL, or empty and bound to it.
    virtual std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const;
    virtual std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const;
    // Writes a group the container has just made (a default or empty group); a
    // failure is reported, and the group is made again the next time it is needed.
    static void saveNewGroup(KivPresetGroup& group);
    // Reports a failure of an action that has no caller to hand its error to.
    static void reportFailure(const QString& action, const Error& error);
    virtual QString fileExtension() const { return QStringLiteral("json"); }
    virtual QString itemName() const { return QStringLiteral("Item"); }
    virtual QString importLabel() const { return QStringLiteral("Import"); }
    virtual qint64 preferredViewMode() const { return 0; }
    virtual bool canBeSlow() const { return false; }
    virtual std::optional<QStringList> importDocumentTypes() const { return std::nullopt; }
    virtual std::optional<QStringList> importDocumentFileExtensions() const { return std::nullopt; }
    virtual QString defaultBuiltintGroupName() const { return QStringLiteral("Basic"); }
    // Writes the kind's default group file at the URL.
    virtual void createDefaultGroupAtURL(const QUrl& url);
    virtual void importWithURL(const QUrl& url, bool append, Completion completion);
    virtual void addMissingItemsToCurrentAppGroupIfNecessary() {}
    // Whether the file is one of the application's groups: in a built-in folder,
    // or outside the custom folder under a built-in group's name.
    virtual bool isURLBuiltin(const QUrl& url) const;
    virtual void addCurrent() {}
    virtual void addCurrentAfterSelectedItem() {}
    virtual void overwriteSelected() {}
    virtual bool canAddCurrent() const { return false; }

    // Fixed names.
    static QString rootContainersPath() { return QStringLiteral("Presets"); }
    static QString rootAppContainersPath() { return QStringLiteral("App"); }
    static QString rootCurrentContainersPath() { return QStringLiteral("PresetsCurrent"); }
    static QString appGroupFileName() { return QStringLiteral("AppGroupIOS"); }
    static QString favouriteFolderName() { return QStringLiteral("Favourites"); }
    QString favouriteGroupFileName() const { return folderName(); }

    // Places (folders that are "created" are made on every call; empty on failure).
    QUrl builtinContainersURL() const;
    QUrl appBuiltinContainersURL() const;
    QUrl customContainersURL() const;
    QUrl currentGroupFolderURL() const;
    QUrl currentAppGroupFolderURL() const { return currentGroupFolderURL(); }
    QUrl favouriteGroupFolderURL() const;
    QUrl appGroupFileURL() const;
    QUrl currentAppGroupFileURL() const { return appGroupFileURL(); }
    QUrl favouriteGroupFileURL() const;

    // Group lists (read from the folders on every call).
    bool canImportFileNamed(const QString& fileName) const;
    static QUrl createDirectoryAtURL(const QUrl& url);
    static quint64 fileSizeAtURL(const QUrl& url);
    std::vector<KivPresetGroupDict> groupsDictsInURL(const QUrl& folder, const QString& prefix) const;
    std::vector<KivPresetGroupDict> builtinGroupsDicts() const;
    std::vector<KivPresetGroupDict> appBuiltinGroupsDicts() const;
    std::vector<KivPresetGroupDict> customGroupsDicts() const;
    std::vector<KivPresetGroupDict> allGroupsDicts() const;
    QString groupUniqIdFromURL(const QUrl& url) const;
    std::optional<KivPresetGroupDict> groupDictByUniqId(const QString& uniqId) const;
    std::optional<KivPresetGroupDict> buildintGroupDictByName(const QString& name) const;
    static std::optional<KivPresetGroupDict> groupDictByName(const QString& name,
                                                             const std::vector<KivPresetGroupDict>& withArray);
    static bool groupName(const QString& name, const std::vector<KivPresetGroupDict>& existsInGroupsDicts);
    bool groupNameExistsInBuiltinGroups(const QString& name) const;
    bool groupNameExistsInCustomGroups(const QString& name) const;
    bool currentGroupNameExistsInUsersGroups();
    QUrl defaultBuiltinGroupURL() const;
    bool defaultBuiltinGroupExists() const;
    QUrl appBuiltinGroupURL() const;
    bool appBuiltinGroupExists() const;
    bool customSingleGroupExists() const;
    QUrl customSingleGroupFileURL() const;
    bool currentGroupFileExists() const { return !currentGroupExistingFileURL().isEmpty(); }
    QUrl currentGroupExistingFileURL() const;
    bool appGroupFileExists() const;
    bool favouriteGroupFileExists() const;
    QUrl usersGroupURLForSaving();
    QUrl currentGroupURLInCustomDirectory();

    // The current group and its working copy ------------------------------------------------
    std::shared_ptr<KivPresetGroup> currentGroup();
    bool isCurrentGroupLoaded() const { return currentGroup_ != nullptr; }
    void loadCurrentGroup() { currentGroup(); }
    void invalidateCurrentGroup();
    QUrl currentGroupURL();
    QUrl createCurrentGroup();
    QUrl createCurrentGroupFromURL(const QUrl& url);
    QUrl createEmptyCurrentGroup();
    void deleteCurrentGroupFile();
    void updateStoredIdentWithURL(const QUrl& url);
    // The id of the group the working copy was last taken from or saved to.
    QString storedIdent() const;
    // Writes the current group when it has changes; false, with the error, when that failed.
    [[nodiscard]] bool saveCurrentGroup(Error* error = nullptr);
    QUrl currentGroupURLForSavingWithURL(const QUrl& url, bool allowOverwriteInCustomDirectory);
    void copyCurrentGroupToCustomDirectory();
    void copyCurrentExistingGroupToCustomDirectoryIfNotExist();
    // Makes the group file at the URL the current group; false when the current
    // group could not be saved first (nothing changes then).
    [[nodiscard]] bool changeGroupWithURL(const QUrl& url, Error* error = nullptr);
    bool canDeleteCurrentGroup();
    bool canRenameCurrentGroup() { return canDeleteCurrentGroup(); }
    QString currentGroupName();
    void renameCurrentGroupTo(const QString& newName);
    void deleteCurrentGroup();
    void duplicateCurrentGroup();
    void createEmptyGroup();
    void restoreOriginals();

    // The application group and the favourites.
    std::shared_ptr<KivPresetGroup> currentAppGroup();
    void invalidateCurrentAppGroup();
    std::shared_ptr<KivPresetGroup> defaultAppGroup() const;
    QUrl currentAppGroupURL();
    QUrl createAppGroup();
    QUrl createCurrentAppGroupFromURL(const QUrl& url);
    QUrl createEmptyCurrentAppGroup();
    std::shared_ptr<KivPresetGroup> favouriteGroup();
    QUrl currentFavouriteGroupURL();
    QUrl createFavouriteGroup();

    // Parking whole groups under a key.
    void storeCurrentGroupInCacheWithKey(const QString& key);
    bool changeToCachedGroupWithKey(const QString& key);
    bool changeToCachedGroupWithGroupDict(const KivPresetGroupDict& groupDict);
    const std::map<QString, std::shared_ptr<KivPresetGroup>>& cachedGroups() const { return cachedGroups_; }

    // Items, clipboard and default item ------------------------------------------------------
    void copyToClipboard(const std::shared_ptr<KivPresetItem>& item);
    std::shared_ptr<KivPresetItem> itemInClipboard() const { return clipboardItem_; }
    bool clipboardContainsItem() const { return clipboardItem_ != nullptr; }
    void useAsDefault(const std::shared_ptr<KivPresetItem>& item);
    std::shared_ptr<KivPresetItem> itemDefault() const { return defaultItem_; }
    bool isDefaultItemSet() const { return defaultItem_ != nullptr; }
    void copySelectedItemToClipboard();
    void pasteItemFromClipboard();
    void deleteSelectedItem();
    void overwriteSelectedWithItem(const std::shared_ptr<KivPresetItem>& item);
    bool canOverwriteSelected();

    // Import ---------------------------------------------------------------------------------------
    // Imports one of the system's own group files: appended to the current
    // group, or as a new custom group that becomes the current one (finishing on
    // the main queue after the file operations). The completion receives the
    // error of reading or saving, or none.
    void importMorvessanFileWithURL(const QUrl& url, bool append, Completion completion);
    void prepareToImportWithURL(const QUrl& url);
    void finishImportWithAppend(bool append);
    quint64 itemsCountBeforeImport() const { return itemsCountBeforeImport_; }
    const QUrl& importURL() const { return importURL_; }

protected:
    [[noreturn]] void unimplemented(const char* operation) const;
    void postGroupChanged();

private:
    QString currentFileName();
    // Switches the working copy to the group file at the URL; the current group is saved first when `saveFirst`.
    [[nodiscard]] bool switchToGroupWithURL(const QUrl& url, bool saveFirst, Error* error);
    // Replaces `destination` with a copy of `source` through a temporary file beside it.
    static bool replaceWithCopy(const QString& source, const QString& destination);

    std::map<QString, std::shared_ptr<KivPresetGroup>> cachedGroups_;
    std::shared_ptr<KivPresetGroup> currentGroup_;
    std::shared_ptr<KivPresetGroup> currentAppGroup_;
    std::shared_ptr<KivPresetGroup> favouriteGroup_;
    std::shared_ptr<KivPresetItem> clipboardItem_;
    std::shared_ptr<KivPresetItem> defaultItem_;
    quint64 itemsCountBeforeImport_ = 0;
    QUrl importURL_;
};
