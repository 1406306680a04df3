/*
 * Edits, numbers, selects, reads and writes an ordered list of preset items. Edits to items_,
 * apart from mergeWithGroup(), pass through groupChanged(), which marks the group for saving,
 * renumbers the items and announces the change; calls that put in a given item select it
 * afterwards. Selections are pairs of identifiers, looked up for the tool that the installed
 * provider returns. Reading turns file objects into items through the item class and leaves its
 * losses in lastRead_ and unreadContent_, which saveJSON() consults before it replaces the file.
 */
#include "engine/properties/KivPresetGroup.h"

#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivPresetKeyNumberItem.h"

#include "engine/storage/KivStorageManager.h"

#include "foundation/KivDirectoryUtility.h"
#include "foundation/KivObserver.h"
#include "foundation/NSStringUnique.h"

#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

const QString KivPresetGroup::ChangedNotification = QStringLiteral("KivPresetGroupChangedNotification");
const QString KivPresetGroup::SelectionNotification = QStringLiteral("KivPresetGroupSelectionNotification");
const QString KivPresetGroup::ActiveToolDidChangeNotification = QStringLiteral("KivActiveToolDidChange");
const QString KivPresetGroup::ErrorDomain = QStringLiteral("KivPresetGroupErrorDomain");

namespace {

// A function-local static is built on first use, so a provider can be installed during static
// initialization of another source file without depending on the order.
KivPresetGroup::ActiveToolProvider& activeToolProvider() {
    static KivPresetGroup::ActiveToolProvider provider;
    return provider;
}

Error groupError(KivPresetGroup::ErrorCode code, const QString& description, const QUrl& url) {
    return Error(KivPresetGroup::ErrorDomain, code,
                 {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, url.toLocalFile()}});
}

// Opens the storage manager's loading or saving scope for the group's lifetime in scope.
class StorageScope {
public:
    // The choice is stored when the scope opens, so the destructor ends exactly what the
    // constructor began, on early returns too. With open false both do nothing.
    StorageScope(bool open, bool saving) : open_(open), saving_(saving) {
        if (!open_) return;
        if (saving_) KivStorageManager::sharedInstance().startSaving();
        else KivStorageManager::sharedInstance().startLoading();
    }
    ~StorageScope() {
        if (!open_) return;
        if (saving_) KivStorageManager::sharedInstance().endSaving();
        else KivStorageManager::sharedInstance().endLoading();
    }
    // A copy would run the destructor a second time and end the same loading or saving twice.
    StorageScope(const StorageScope&) = delete;
    StorageScope& operator=(const StorageScope&) = delete;

private:
    bool open_;
    bool saving_;
};

QJsonObject jsonObjectOf(KivPresetItem& item) {
    return QJsonObject::fromVariantMap(item.dictionaryValue());
}

}  // namespace

void KivPresetGroup::setActiveToolProvider(ActiveToolProvider provider) {
    activeToolProvider() = std::move(provider);
}

std::shared_ptr<KivPresetItem> KivPresetGroup::activeTool() {
    const ActiveToolProvider& provider = activeToolProvider();
    // Calling an empty std::function throws, so a provider that was never installed, or was reset
    // to an empty one, reads as no active tool.
    return provider ? provider() : nullptr;
}

// The name is the file name without its last suffix: "My.Inks.abc" gives "My.Inks". The item class
// is kept by address and must outlive the group.
KivPresetGroup::KivPresetGroup(const QUrl& url, const KivPresetItemClass& itemClass)
    : name_(QFileInfo(url.toLocalFile()).completeBaseName()), url_(url), itemClass_(&itemClass) {}

KivPresetGroup::~KivPresetGroup() {
    // The observer was given this, so it has to end before the members go away.
    cleanup();
}

// Runs from the factories once the object is complete, not from the constructor, where the virtual
// useOptimizedSaving() and loadSaveMemoryUsage() would not reach a subclass's overrides.
void KivPresetGroup::readAndObserve(const QByteArray* contents) {
    if (contents) {
        const StorageScope scope(useOptimizedSaving(), false);
        items_.clear();
        lastRead_ = {};
        // Stays false even when the bytes were read with losses: they did not come from the file
        // at the URL, so there is no original to set aside. lastRead_ still tells of the losses.
        unreadContent_ = false;
        QBuffer buffer;
        buffer.setData(*contents);
        if (buffer.open(QIODevice::ReadOnly)) readItems(buffer);
        updateItemsUniqId();
        // Set directly rather than through groupChanged(), so canSave() turns true without a
        // notification.
        groupChanged_ = true;
    } else {
        // The result is dropped here; a caller of the factory finds it in lastReadResult() and
        // hasUnreadContent().
        load();
    }
    activeToolDidChangeObserver_ =
        KivObserver::observeNotification(ActiveToolDidChangeNotification, this, &KivPresetGroup::activeToolDidChange);
}

void KivPresetGroup::cleanup() {
    // Makes repeated calls harmless, and covers groups from initEmptyWithURL(), which never had an
    // observer.
    if (!activeToolDidChangeObserver_) return;
    activeToolDidChangeObserver_->cleanup();
    activeToolDidChangeObserver_.reset();
}

QString KivPresetGroup::description() const {
    return QStringLiteral("KivPresetGroup %1").arg(name_);
}

// List changes ------------------------------------------------------------------------------

bool KivPresetGroup::refuses(const KivPresetItem& item) const {
    // Equality is what the item's isEqual() says, not identity of the pointer or the identifier.
    return !duplicatesAllowed() && containsItem(item);
}

// The change is announced before the selection, so the item is in the list and numbered when
// selection observers look for it. Without an active tool the item is still added, just not
// selected.
bool KivPresetGroup::addItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!item || refuses(*item)) return false;
    items_.push_back(item);
    groupChanged();
    selectItem(item);
    return true;
}

bool KivPresetGroup::insertItem(const std::shared_ptr<KivPresetItem>& item, qsizetype index) {
    // An index equal to count() is accepted and appends; replaceItemAtIndex() needs an existing
    // slot and stops one short of that.
    if (!item || refuses(*item) || index < 0 || index > count()) return false;
    items_.insert(items_.begin() + index, item);
    groupChanged();
    selectItem(item);
    return true;
}

bool KivPresetGroup::replaceItemAtIndex(qsizetype index, const std::shared_ptr<KivPresetItem>& item) {
    if (!item || refuses(*item) || index < 0 || index >= count()) return false;
    items_[size_t(index)] = item;
    groupChanged();
    selectItem(item);
    return true;
}

bool KivPresetGroup::addItemAfterSelectedItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!item || refuses(*item)) return false;
    if (const auto selected = selectedItemForActiveTool()) {
        // Finds the selected object itself by pointer, so an equal but different item is not
        // mistaken for it. Selected at index 2, the new item goes to index 3; with no selection it
        // goes to the end.
        const auto it = std::find(items_.begin(), items_.end(), selected);
        if (it != items_.end()) return insertItem(item, (it - items_.begin()) + 1);
    }
    return addItem(item);
}

// The target is the index the item has afterwards: moving 0 to 2 in A B C gives B C A. After the
// erase the list is one shorter, so the largest allowed target is its end, which insert() accepts.
void KivPresetGroup::moveObjectAtIndex(qsizetype from, qsizetype to) {
    if (from < 0 || to < 0 || from >= count() || to >= count()) return;
    const auto item = items_[size_t(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
    groupChanged();
}

void KivPresetGroup::moveObjectsAtIndexes(const IndexSet& indexes, qsizetype to) {
    ItemList moving;
    // Collects the items before anything moves, because each move shifts the positions that the
    // indexes refer to.
    for (const qsizetype index : indexes)
        if (index >= 0 && index < count()) moving.push_back(items_[size_t(index)]);
    if (moving.empty()) return;
    // Each item is inserted at the same index, so when the items come from there or further down,
    // each one pushes the previous one along. Moving 3 and 4 to 1 in A B C D E inserts E, then D,
    // giving A D E B C. Coming from above the target they keep their order: 0 and 1 to 3 gives C D
    // A B E.
    if (*indexes.begin() >= to) std::reverse(moving.begin(), moving.end());
    for (const auto& item : moving) {
        // Looks the item up by identifier, since earlier rounds may have changed its position.
        for (qsizetype i = count() - 1; i >= 0; --i) {
            if (items_[size_t(i)]->identifier() != item->identifier()) continue;
            items_.erase(items_.begin() + i);
            break;
        }
        // The list is one item shorter after the erase, so a target at or past the old end is
        // pulled back to an append.
        items_.insert(items_.begin() + std::clamp<qsizetype>(to, 0, count()), item);
    }
    groupChanged();
}

void KivPresetGroup::deleteItemAtIndex(qsizetype index) {
    if (index < 0 || index >= count()) return;
    items_.erase(items_.begin() + index);
    groupChanged();
}

void KivPresetGroup::deleteItemsAtIndexes(const IndexSet& indexes) {
    // Erases from the highest index down, so the remaining indexes stay valid: for 1 and 3,
    // erasing 1 first would move the item at 3 to 2.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (*it >= 0 && *it < count()) items_.erase(items_.begin() + *it);
    groupChanged();
}

void KivPresetGroup::deleteAllItems() {
    items_.clear();
    groupChanged();
}

// Skips the duplicate check, so a group can hold several separators even when it refuses equal
// items, and leaves the selection alone.
void KivPresetGroup::addSeparator() {
    items_.push_back(KivPresetKeyNumberItem::initWithKey(QStringLiteral("Separator"), QStringLiteral("Separator"), -1));
    groupChanged();
}

void KivPresetGroup::mergeWithGroup(const KivPresetGroup& group) {
    // The check sees the items appended so far, so equal items within the other group are also
    // taken once. The item pointers are shared between the two groups, not cloned.
    for (const auto& item : group.items_)
        if (duplicatesAllowed() || !containsItem(*item)) items_.push_back(item);
    updateItemsUniqId();
}

// Renumbers before posting, so observers see current positions. Disabling notifications silences
// the post alone; the group is still marked and renumbered.
void KivPresetGroup::groupChanged() {
    groupChanged_ = true;
    updateItemsUniqId();
    if (!notificationsDisabled_) NotificationCenter::defaultCenter()->postNotificationName(ChangedNotification, this);
}

// The number is the item's place from 0, so itemByUniqId() is reliable only after this has run.
// Code that edits through mutableItems() has to call it or groupChanged().
void KivPresetGroup::updateItemsUniqId() {
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->setUniqId(qint32(i));
}

// Catches edits inside an item, which do not pass through groupChanged(); canSave() combines both.
bool KivPresetGroup::itemsChanged() const {
    return std::any_of(items_.begin(), items_.end(), [](const auto& item) { return item->changedAfterLastLoadOrSave(); });
}

// Lookups ------------------------------------------------------------------------------------------

std::shared_ptr<KivPresetItem> KivPresetGroup::itemAtIndex(qsizetype index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

qsizetype KivPresetGroup::indexOfItem(const KivPresetItem& item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->isEqual(item)) return qsizetype(i);
    // The first item's index is 0 as well, so a caller that has to tell the cases apart asks
    // containsItem().
    return 0;
}

bool KivPresetGroup::containsItem(const KivPresetItem& item) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& other) { return other->isEqual(item); });
}

std::shared_ptr<KivPresetItem> KivPresetGroup::itemOfClass(const KivPresetItemClass& itemClass) const {
    for (const auto& item : items_)
        if (&item->presetClass() == &itemClass) return item;
    return nullptr;
}

std::shared_ptr<KivPresetItem> KivPresetGroup::itemByUniqId(qint32 uniqId) const {
    for (const auto& item : items_)
        if (item->uniqId() == uniqId) return item;
    return nullptr;
}

std::shared_ptr<KivPresetItem> KivPresetGroup::itemByIdentifier(qint64 identifier) const {
    for (const auto& item : items_)
        if (item->identifier() == identifier) return item;
    return nullptr;
}

// Sections ----------------------------------------------------------------------------------------------

bool KivPresetGroup::isSeparator(const KivPresetItem& item) {
    const auto* row = dynamic_cast<const KivPresetKeyNumberItem*>(&item);
    return row && row->isSeparator();
}

qsizetype KivPresetGroup::numberOfSeparatorItems() const {
    return std::count_if(items_.begin(), items_.end(), [](const auto& item) { return isSeparator(*item); });
}

// Each separator ends one section and starts the next. In A, separator, B, C, section 0 counts 1
// and section 1 counts 2; a section that does not exist counts 0.
qsizetype KivPresetGroup::countInSection(qsizetype section) const {
    qsizetype current = 0;
    qsizetype n = 0;
    for (const auto& item : items_) {
        if (isSeparator(*item)) ++current;
        else if (current == section) ++n;
    }
    return n;
}

// n advances only inside the wanted section, because the section test comes first. In A,
// separator, B, C, index 1 of section 1 is C; an index past the section's end gives null.
std::shared_ptr<KivPresetItem> KivPresetGroup::itemAtIndex(qsizetype index, qsizetype section) const {
    qsizetype current = 0;
    qsizetype n = 0;
    for (const auto& item : items_) {
        if (isSeparator(*item)) ++current;
        else if (current == section && n++ == index) return item;
    }
    return nullptr;
}

// In A, separator, B, C, item C gives {1, 1}. The separator itself gives {1, 0}, one past the last
// item of the section it closes.
std::optional<std::pair<qsizetype, qsizetype>> KivPresetGroup::indexAndSectionPathOfItem(
    const KivPresetItem& item) const {
    qsizetype section = 0;
    qsizetype index = 0;
    for (const auto& other : items_) {
        if (isSeparator(*other)) {
            // A separator is found as itself but belongs to no section's count.
            if (other->isEqual(item)) return std::make_pair(index, section);
            ++section;
            index = 0;
            continue;
        }
        if (other->isEqual(item)) return std::make_pair(index, section);
        ++index;
    }
    return std::nullopt;
}

// Selection ---------------------------------------------------------------------------------------------

void KivPresetGroup::selectItem(const std::shared_ptr<KivPresetItem>& item) {
    selectItem(item, activeTool());
}

void KivPresetGroup::selectItem(const std::shared_ptr<KivPresetItem>& item,
                                const std::shared_ptr<KivPresetItem>& tool) {
    if (!item || !tool) return;
    // Stores identifiers rather than pointers, one item per tool, so a new selection overwrites
    // the tool's old one. An entry does not keep a removed item alive.
    selectedIdentifierForTools_[tool->identifier()] = item->identifier();
    // A selection made for another tool is recorded silently and shows once that tool becomes
    // active.
    if (tool == activeTool() && supportsItemsSelection_)
        NotificationCenter::defaultCenter()->postNotificationName(SelectionNotification, this);
}

bool KivPresetGroup::isItemSelected(const KivPresetItem& item) const {
    const auto tool = activeTool();
    if (!tool) return false;
    const auto it = selectedIdentifierForTools_.find(tool->identifier());
    return it != selectedIdentifierForTools_.end() && it->second == item.identifier();
}

std::shared_ptr<KivPresetItem> KivPresetGroup::selectedItemForActiveTool() const {
    const auto tool = activeTool();
    if (!tool) return nullptr;
    const auto it = selectedIdentifierForTools_.find(tool->identifier());
    // Null also when the recorded item is no longer in the list, a case in which
    // isAnyItemSelectedForActiveTool() still answers true because it looks at the entry alone.
    return it == selectedIdentifierForTools_.end() ? nullptr : itemByIdentifier(it->second);
}

bool KivPresetGroup::isAnyItemSelectedForActiveTool() const {
    const auto tool = activeTool();
    return tool && selectedIdentifierForTools_.count(tool->identifier()) > 0;
}

void KivPresetGroup::deselect() {
    // Drops the selections of all tools, not just the active one.
    selectedIdentifierForTools_.clear();
    NotificationCenter::defaultCenter()->postNotificationName(SelectionNotification, this);
}

void KivPresetGroup::activeToolDidChange(const Notification&) {
    // No entry changes here, but the lookups now use another tool's identifier, so the visible
    // selection may differ.
    if (supportsItemsSelection_) NotificationCenter::defaultCenter()->postNotificationName(SelectionNotification, this);
}

// Files ---------------------------------------------------------------------------------------------------

bool KivPresetGroup::load(Error* error) {
    const bool complete = loadJSON(error);
    updateItemsUniqId();
    return complete;
}

bool KivPresetGroup::loadJSON(Error* error) {
    const StorageScope scope(useOptimizedSaving(), false);
    // Cleared before the file is looked at, so a missing file leaves an empty group and no losses
    // from an earlier read.
    items_.clear();
    lastRead_ = {};
    unreadContent_ = false;

    const QString path = url_.toLocalFile();
    if (path.isEmpty() || !QFileInfo::exists(path)) return true;  // no file yet: an empty group
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Recorded as a read error so that a file that cannot be opened takes the same path below
        // as one read in part.
        lastRead_.readError = true;
        lastRead_.errorString = file.errorString();
    } else {
        readItems(file);
    }
    if (lastRead_.isComplete()) return true;
    // Tells the next saveJSON() to copy the file before replacing it.
    unreadContent_ = true;
    return Error::fill(error, groupError(ReadError,
                                         QStringLiteral("The preset group \"%1\" could not be read completely: %2.")
                                             .arg(name_, lastRead_.description()),
                                         url_));
}

void KivPresetGroup::readItems(QIODevice& device) {
    // Counted in locals because the assignment from readObjects() replaces lastRead_ as a whole;
    // the counts are added afterwards. With 1 object that did not parse and 2 skipped,
    // unreadableObjectCount ends at 3.
    int skipped = 0;      // objects of a kind the item class makes nothing of, or unusable
    int lostEntries = 0;  // entries of read items that could not be read
    lastRead_ = KivPresetGroupFile::readObjects(device, [this, &skipped, &lostEntries](const QJsonObject& object) {
        // Called before each object is built, with the group's memory figure, so that it is
        // applied throughout a long list and not just once.
        KivStorageManager::sharedInstance().freeMemory(loadSaveMemoryUsage());
        const QVariantMap dictionary = object.toVariantMap();
        // The "type" entry picks the class: name to type, type to class. No class, or a class that
        // returns no item, counts the object as skipped and reading goes on.
        const KivPresetItemClass* cls =
            itemClass_->classFromType(itemClass_->typeFromName(dictionary.value(QStringLiteral("type")).toString()));
        const auto item = cls ? cls->instantiateWithDictionary(dictionary) : nullptr;
        if (!item) {
            ++skipped;
            return;
        }
        lostEntries += item->readLossCount();
        // An item without a stored identifier in the file keeps the one it was created with.
        if (item->storeIdentifierInFile() && dictionary.contains(QStringLiteral("identifier")))
            item->setStoredIdentifier(dictionary.value(QStringLiteral("identifier")).toString());
        items_.push_back(item);
    });
    lastRead_.unreadableObjectCount += skipped;
    lastRead_.unreadableEntryCount += lostEntries;
}

bool KivPresetGroup::setAsideUnreadFile(Error* error) {
    const QString path = url_.toLocalFile();
    // Nothing to keep when the last read was whole or the file has since gone; the save may go
    // ahead.
    if (!unreadContent_ || !QFileInfo::exists(path)) return true;
    if (!setFileAside(path)) {
        return Error::fill(error, groupError(WriteError,
                                             QStringLiteral("The preset group \"%1\" was not saved: the part of its "
                                                            "file that could not be read could not be kept.")
                                                 .arg(name_),
                                             url_));
    }
    // The copy now holds the original, so later saves do not copy again, even if the save that
    // follows fails.
    unreadContent_ = false;
    return true;
}

bool KivPresetGroup::setFileAside(const QString& path) {
    QString aside = path + QStringLiteral(".unreadable");
    // QFile::copy() does not overwrite, so a free name is needed: ".unreadable", then ".unreadable
    // 2", ".unreadable 3". It copies rather than moves, so the group file stays in place until a
    // save replaces it.
    for (int n = 2; QFileInfo::exists(aside); ++n) aside = path + QStringLiteral(".unreadable %1").arg(n);
    return QFile::copy(path, aside);
}

qint64 KivPresetGroup::saveItemsJSONToStream(QIODevice& stream) {
    const StorageScope scope(useOptimizedSaving(), true);
    // Objects are made by index when the writer asks for them, so the list is not converted to
    // JSON up front.
    return KivPresetGroupFile::writeGroup(stream, count(), [this](qsizetype i) {
        KivStorageManager::sharedInstance().freeMemory(loadSaveMemoryUsage());
        return jsonObjectOf(*items_[size_t(i)]);
    });
}

bool KivPresetGroup::saveJSON(Error* error) {
    // Comes before any writing: if the original cannot be kept, the save stops with the file
    // untouched.
    if (!setAsideUnreadFile(error)) return false;
    QSaveFile file(url_.toLocalFile());
    bool written = file.open(QIODevice::WriteOnly) && saveItemsJSONToStream(file) >= 0;
    // Taken before commit() and cancelWriting(), as a fallback for the message should the file no
    // longer report a reason.
    const QString reason = file.errorString();
    written = written && file.commit();
    if (!written) {
        file.cancelWriting();
        return Error::fill(error, groupError(WriteError,
                                             QStringLiteral("The preset group \"%1\" could not be saved: %2.")
                                                 .arg(name_, file.errorString().isEmpty() ? reason : file.errorString()),
                                             url_));
    }
    // Reached only after the commit, so a failed save leaves canSave() as it was and can be tried
    // again.
    for (const auto& item : items_) item->resetChangedAfterLastLoadOrSave();
    groupChanged_ = false;
    return true;
}

QUrl KivPresetGroup::exportSelectedItemToTempURL(Error* error) {
    // Returns an empty URL without filling the error, so a caller can tell nothing to export from
    // a failed write.
    if (!isAnyItemSelectedForActiveTool()) return {};
    const auto item = selectedItemForActiveTool();
    if (!item) return {};
    const QString itemName = item->name().isEmpty() ? QStringLiteral("Item") : item->name();
    // Keeps the suffix of the group's own file: item "Round" from "Inks.abc" becomes "Round.abc".
    const QString fileName = safeFilename(itemName) + QLatin1Char('.') + QFileInfo(url_.toLocalFile()).suffix();
    const QString folder = KivDirectoryUtility::temporaryDirectory().toLocalFile();
    const QString path = QDir(folder).filePath(fileName);

    QSaveFile file(path);
    // Without a temporary folder the path would be relative and land in the current directory, so
    // nothing is opened.
    bool written = !folder.isEmpty() && file.open(QIODevice::WriteOnly);
    if (written) {
        const StorageScope scope(useOptimizedSaving(), true);
        KivStorageManager::sharedInstance().freeMemory(loadSaveMemoryUsage());
        written = KivPresetGroupFile::writeGroup(file, 1, [&](qsizetype) { return jsonObjectOf(*item); }) >= 0;
        written = written && file.commit();
    }
    if (!written) {
        Error::fill(error, groupError(WriteError, QStringLiteral("The preset \"%1\" could not be exported.").arg(itemName),
                                      QUrl::fromLocalFile(path)));
        return {};
    }
    return QUrl::fromLocalFile(path);
}

bool KivPresetGroup::renameTo(const QString& newName) {
    const QFileInfo old(url_.toLocalFile());
    const QString name = safeFilename(newName);
    const QString target = old.dir().filePath(name + QLatin1Char('.') + old.suffix());
    bool moved = true;
    // With an unchanged name the block is skipped; otherwise the removal below would delete the
    // group's own file.
    if (target != old.filePath()) {
        // QFile::rename() does not overwrite, so a file already holding the new name is removed
        // first.
        if (QFileInfo::exists(target)) QFile::remove(target);
        moved = QFile::rename(old.filePath(), target);
    }
    url_ = QUrl::fromLocalFile(target);
    // Takes the name as safeFilename() returned it, so it matches the file name and may differ
    // from the text passed in.
    name_ = name;
    return moved;
}

void KivPresetGroup::generateThumbnailsForSize(double width, double height) {
    for (const auto& item : items_) {
        item->setBigThumbnailSize(CGSizeMake(width, height));
        // The returned thumbnail is not used; the call follows the size because it is meant to
        // work with the new one.
        item->bigThumbnail();
    }
}
