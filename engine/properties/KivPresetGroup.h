#pragma once

#include "engine/properties/KivPresetGroupFile.h"

#include "platform/Error.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class KivObserver;
class KivPresetItem;
class KivPresetItemClass;
class Notification;
class QIODevice;

// An ordered list of preset items of one item class, kept in one group file.
// Besides the list it keeps which item is selected for which tool, numbers its
// items by position after every change, divides them into sections at separator
// rows, and announces changes of the list and of the selection.
//
// Saving writes a temporary file beside the group file and renames it over the
// group file, so a failed save leaves the old file as it was and is reported. A
// group read with losses (objects that did not parse, a read error, a truncated
// file) keeps what it could read; before its first save over that file the
// original is set aside under "<file>.unreadable" (then ".unreadable 2", ...),
// so a save never leaves less on disk than the file held.
class KivPresetGroup : public std::enable_shared_from_this<KivPresetGroup> {
public:
    // Object: the group (or a container, for a switch of its current group).
    static const QString ChangedNotification;    // "KivPresetGroupChangedNotification"
    // Object: the group.
    static const QString SelectionNotification;  // "KivPresetGroupSelectionNotification"
    // Posted by the tool registry after every switch of the active tool.
    static const QString ActiveToolDidChangeNotification;  // "KivActiveToolDidChange"
    // Error domain of failed reads and saves.
    static const QString ErrorDomain;  // "KivPresetGroupErrorDomain"
    enum ErrorCode { ReadError = 1, WriteError = 2 };

    using ItemList = std::vector<std::shared_ptr<KivPresetItem>>;
    using IndexSet = std::set<qsizetype>;

    // The active tool, whose selection the group serves. The tool registry
    // installs the provider; without one there is no active tool.
    using ActiveToolProvider = std::function<std::shared_ptr<KivPresetItem>()>;
    static void setActiveToolProvider(ActiveToolProvider provider);
    static std::shared_ptr<KivPresetItem> activeTool();

    // Creation ------------------------------------------------------------------------
    // A group read from the file, observing switches of the active tool.
    template <class G = KivPresetGroup>
    static std::shared_ptr<G> initWithURL(const QUrl& url, const KivPresetItemClass& itemClass) {
        std::shared_ptr<G> group(new G(url, itemClass));
        static_cast<KivPresetGroup&>(*group).readAndObserve();
        return group;
    }
    // A group read from `contents`, the bytes its file would hold, observing
    // switches of the active tool. Nothing is at the URL yet: the group counts
    // as changed, so that its next save writes it there.
    template <class G = KivPresetGroup>
    static std::shared_ptr<G> initWithURLAndContents(const QUrl& url, const KivPresetItemClass& itemClass,
                                                     const QByteArray& contents) {
        std::shared_ptr<G> group(new G(url, itemClass));
        static_cast<KivPresetGroup&>(*group).readAndObserve(&contents);
        return group;
    }
    // A group without items bound to the URL; nothing is read or observed.
    template <class G = KivPresetGroup>
    static std::shared_ptr<G> initEmptyWithURL(const QUrl& url, const KivPresetItemClass& itemClass) {
        return std::shared_ptr<G>(new G(url, itemClass));
    }
    virtual ~KivPresetGroup();
    KivPresetGroup(const KivPresetGroup&) = delete;
    KivPresetGroup& operator=(const KivPresetGroup&) = delete;

    // Class-level choices --------------------------------------------------------------
    virtual bool duplicatesAllowed() const { return false; }
    virtual bool useOptimizedSaving() const { return false; }
    virtual quint64 loadSaveMemoryUsage() const { return 96000000; }
    bool builtin() const { return false; }
    bool duplicatedAllowed() const { return false; }

    // Identity ---------------------------------------------------------------------------
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const QUrl& url() const { return url_; }
    const ItemList& items() const { return items_; }
    // The list itself, for containers that change it directly.
    ItemList& mutableItems() { return items_; }
    const KivPresetItemClass& itemClass() const { return *itemClass_; }
    qsizetype count() const { return qsizetype(items_.size()); }
    const QUrl& cachedUrl() const { return cachedUrl_; }
    void setCachedUrl(const QUrl& url) { cachedUrl_ = url; }
    const QUrl& cachedOriginalUrl() const { return cachedOriginalUrl_; }
    void setCachedOriginalUrl(const QUrl& url) { cachedOriginalUrl_ = url; }
    bool supportsItemsSelection() const { return supportsItemsSelection_; }
    void setSupportsItemsSelection(bool supports) { supportsItemsSelection_ = supports; }
    QString description() const;
    // Ends the observation of tool switches.
    void cleanup();

    // List changes -------------------------------------------------------------------------
    // Refused (false, nothing changes) when duplicates are not allowed and an
    // equal item is there; otherwise the change, groupChanged, the item selected.
    bool addItem(const std::shared_ptr<KivPresetItem>& item);
    bool insertItem(const std::shared_ptr<KivPresetItem>& item, qsizetype atIndex);
    bool replaceItemAtIndex(qsizetype index, const std::shared_ptr<KivPresetItem>& withItem);
    bool addItemAfterSelectedItem(const std::shared_ptr<KivPresetItem>& item);
    void moveObjectAtIndex(qsizetype from, qsizetype toIndex);
    void moveObjectsAtIndexes(const IndexSet& indexes, qsizetype toIndex);
    void deleteItemAtIndex(qsizetype index);
    void deleteItemsAtIndexes(const IndexSet& indexes);
    void deleteAllItems();
    void addSeparator();
    // Appends the other group's items that are not here yet (all of them when
    // duplicates are allowed) and renumbers; announces nothing and selects nothing.
    void mergeWithGroup(const KivPresetGroup& group);
    void groupChanged();
    void updateItemsUniqId();
    void disableNotifications() { notificationsDisabled_ = true; }
    void enableNotifications() { notificationsDisabled_ = false; }
    bool isGroupChanged() const { return groupChanged_; }
    bool itemsChanged() const;
    bool canSave() const { return groupChanged_ || itemsChanged(); }

    // Lookups ----------------------------------------------------------------------------------
    std::shared_ptr<KivPresetItem> itemAtIndex(qsizetype index) const;
    // The index of the first equal item; 0 when there is none.
    qsizetype indexOfItem(const KivPresetItem& item) const;
    bool containsItem(const KivPresetItem& item) const;
    bool containsItemOfClass(const KivPresetItemClass& itemClass) const { return itemOfClass(itemClass) != nullptr; }
    std::shared_ptr<KivPresetItem> itemOfClass(const KivPresetItemClass& itemClass) const;
    std::shared_ptr<KivPresetItem> itemByUniqId(qint32 uniqId) const;
    std::shared_ptr<KivPresetItem> itemByIdentifier(qint64 identifier) const;

    // Sections -----------------------------------------------------------------------------------
    qsizetype numberOfSeparatorItems() const;
    qsizetype sections() const { return numberOfSeparatorItems() + 1; }
    qsizetype countInSection(qsizetype section) const;
    std::shared_ptr<KivPresetItem> itemAtIndex(qsizetype index, qsizetype inSection) const;
    // {index within its section, section} of the first equal item.
    std::optional<std::pair<qsizetype, qsizetype>> indexAndSectionPathOfItem(const KivPresetItem& item) const;
    static bool isSeparator(const KivPresetItem& item);

    // Selection per tool -------------------------------------------------------------------------
    void selectItem(const std::shared_ptr<KivPresetItem>& item);
    void selectItem(const std::shared_ptr<KivPresetItem>& item, const std::shared_ptr<KivPresetItem>& forTool);
    bool isItemSelected(const KivPresetItem& item) const;
    std::shared_ptr<KivPresetItem> selectedItemForActiveTool() const;
    bool isAnyItemSelectedForActiveTool() const;
    void deselect();
    void activeToolDidChange(const Notification& notification);

    // Files ------------------------------------------------------------------------------------------
    // Reads the file and numbers the items. False, with the error, when the
    // file could not be read whole; the items read stay.
    bool load(Error* error = nullptr);
    bool loadJSON(Error* error = nullptr);
    // What the last read found (objects of a kind the item class does not make
    // count as unreadable); whether it lost something that is still in the file.
    const KivPresetGroupFile::ReadResult& lastReadResult() const { return lastRead_; }
    bool hasUnreadContent() const { return unreadContent_; }
    // Copies the file to "<file>.unreadable" (or ".unreadable 2", ...); false when that failed.
    static bool setFileAside(const QString& path);
    // Writes the list to the group file. False, with the error, when the file
    // was not replaced; the change flags then stay set.
    [[nodiscard]] bool saveJSON(Error* error = nullptr);
    // Writes the framed list; the bytes written, or -1 when a write failed.
    qint64 saveItemsJSONToStream(QIODevice& stream);
    // Writes the item selected for the active tool as a one-item group file in
    // the temporary directory, named after the item; empty when nothing is
    // selected or the file could not be written.
    QUrl exportSelectedItemToTempURL(Error* error = nullptr);
    // Renames the group file within its folder; the name and URL change even
    // when the move fails (false).
    bool renameTo(const QString& newName);
    void generateThumbnailsForSize(double width, double height);

protected:
    KivPresetGroup(const QUrl& url, const KivPresetItemClass& itemClass);

private:
    // Reads the file, or `contents` in its place when given.
    void readAndObserve(const QByteArray* contents = nullptr);
    // Reads the framed list from the device into the items.
    void readItems(QIODevice& device);
    // The refusal rule of the list changes.
    bool refuses(const KivPresetItem& item) const;
    [[nodiscard]] bool setAsideUnreadFile(Error* error);

    bool notificationsDisabled_ = false;
    bool groupChanged_ = false;
    // Tool identifier → identifier of the item selected for it.
    std::map<qint64, qint64> selectedIdentifierForTools_;
    std::shared_ptr<KivObserver> activeToolDidChangeObserver_;
    bool supportsItemsSelection_ = false;
    QString name_;
    QUrl url_;
    QUrl cachedUrl_;
    QUrl cachedOriginalUrl_;
    ItemList items_;
    const KivPresetItemClass* itemClass_;
    KivPresetGroupFile::ReadResult lastRead_;
    bool unreadContent_ = false;
};
