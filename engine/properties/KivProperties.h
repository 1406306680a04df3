#pragma once

#include "engine/properties/KivUnit.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Copying;
class KivActionTarget;
class KivBindingTableController;
class KivBindingView;
class KivObjectAccessors;
class KivPropertiesAction;
class KivPropertiesDelegate;
class KivPropertiesImage;
class KivProperty;
class KivPresetContainer;
class MVActionProtocol;
class MVControlProtocol;
class UndoManager;

// A declared object slot: the owner's accessor name, the name of the owner
// accessor that yields its default object (if any), and whether it may be none.
struct KivObjectSlot {
    QString objectName;
    std::optional<QString> defaultObjectName;
    bool nilAllowed = false;
};

// Slot name → object.
using KivObjectsDictionary = std::map<QString, std::shared_ptr<Copying>>;

// The parameter set of one owner (its delegate): properties under string keys
// with typed getters and setters, named object slots read and written through
// the owner's accessors, and named actions for buttons. It calls the owner
// around every change, can hold back those calls and the notifications, turns
// itself into a dictionary and back, resets to defaults, remembers values
// across owners of one class for the life of the process, binds the controls of
// a view tree, and records its edits as undo steps of its document.
class KivProperties : public std::enable_shared_from_this<KivProperties> {
public:
    KivProperties();
    static std::shared_ptr<KivProperties> properties();

    // Membership --------------------------------------------------------------
    // Stores the property under the key (replacing one already there) and puts
    // back the value remembered for it.
    void addProperty(const std::shared_ptr<KivProperty>& property, const QString& withKey);
    void addObjectNamed(const QString& name, const std::optional<QString>& defaultObjectName, bool nilAllowed);
    void addObjectNamed(const QString& name, bool nilAllowed) { addObjectNamed(name, std::nullopt, nilAllowed); }
    void addAction(const QString& action, const std::weak_ptr<KivActionTarget>& target);

    std::shared_ptr<KivProperty> propertyForKey(const QString& key) const;
    bool hasPropertyForKey(const QString& key) const { return propertyForKey(key) != nullptr; }
    bool containsProperty(const std::shared_ptr<KivProperty>& property) const;
    const std::map<QString, std::shared_ptr<KivProperty>>& allProperties() const { return properties_; }
    // Counts the properties stored (added or replaced): while it stands, every
    // key holds the same property, so a reader may keep the properties it found.
    uint64_t membershipChanges() const { return membershipChanges_; }

    bool hasObjectNamed(const QString& name) const { return objectDictForObjectNamed(name) != nullptr; }
    const KivObjectSlot* objectDictForObjectNamed(const QString& name) const;
    bool objectAllowsNil(const QString& name) const;
    const std::vector<KivObjectSlot>& objects() const { return objects_; }

    bool hasActionNamed(const QString& name) const { return propActionForActionName(name) != nullptr; }
    std::shared_ptr<KivPropertiesAction> propActionForActionName(const QString& name) const;

    std::shared_ptr<KivPropertiesDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<KivPropertiesDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<KivPropertiesImage> image() const { return image_.lock(); }
    void setImage(const std::weak_ptr<KivPropertiesImage>& image) { image_ = image; }
    const QString& identifier() const { return identifier_; }
    QString description() const;

    // The resolution for unit conversion: the set's own "resolution", else its
    // document's, else the active document's, else 72.
    float pixelPerInch() const;

    // Reading (a key without a property reads 0 or NO) -------------------------
    float floatForKey(const QString& key) const;
    int integerForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    float floatPixelsForKey(const QString& key) const;
    int integerPixelsForKey(const QString& key) const;

    // Writing (a key without a property is ignored) ----------------------------
    // `value` is in the stored scale and the property's current unit; it is
    // converted, put on the grid the control shows, and clamped. A value at or
    // beyond a limit is that limit exactly, on the grid or not.
    void setFloat(float value, const QString& forKey);
    void setInteger(int value, const QString& forKey);
    void setBool(bool value, const QString& forKey);
    void incrementForKey(const QString& key);
    void decrementForKey(const QString& key);
    void resetValueToDefaultForKey(const QString& key, bool quite);
    void setDisplayUnit(KivUnit unit, const QString& forKey);
    void setCurrentUnit(KivUnit unit, const QString& forKey);
    void setDefaultUnit(KivUnit unit, const QString& forKey);

    // Callbacks and suppression (plain flags: one enable undoes any number of disables)
    void disableDelegate() { blockDelegate_ = true; }
    void enableDelegate() { blockDelegate_ = false; }
    void disableNotifications() { blockNotifications_ = true; }
    void enableNotifications() { blockNotifications_ = false; }
    void disableDelegateAndNotifications() { blockDelegate_ = blockNotifications_ = true; }
    void enableDelegateAndNotifications() { blockDelegate_ = blockNotifications_ = false; }
    bool isDelegateEnabled() const { return !blockDelegate_; }
    bool areNotificationsEnabled() const { return !blockNotifications_; }
    void notifyDelegateWill(const std::optional<QString>& key);
    void notifyDelegateDid(const std::optional<QString>& key);
    // While on, the will and did calls are held back; turning it off sends one pair without a key.
    void setMultiChange(bool multiChange);
    bool multiChange() const { return multiChange_; }

    // Bulk -------------------------------------------------------------------------
    // {key: value} of every property whose save flag is set.
    QVariantMap dictionaryValue() const;
    // Sets every property the dictionary has a value for; "resolution" first, so
    // that the lengths converted through it use the new one. An entry that is not
    // a finite number leaves its property alone; returns how many there were.
    int updateValuesFromDictionary(const QVariantMap& dictionary, bool addUndo, const QString& undoTitle,
                                   bool quiet);
    void updateValuesFromProperties(const KivProperties& other, bool quiet);
    // {slot name: copy of the object} of every slot that holds an object.
    KivObjectsDictionary objectsDictionaryValue() const;
    // Sets every slot from the dictionary. A slot the dictionary lacks becomes
    // none only when the slot allows none; otherwise it keeps its object.
    void updateObjectsFromDictionary(const KivObjectsDictionary& dictionary, bool addUndo, const QString& undoTitle,
                                     bool quiet);
    void resetAllToDefaultWithQuiet(bool quiet);
    void resetAllValuesToDefaultWithQuiet(bool quiet);
    void resetAllObjectsToDefaultWithQuiet(bool quiet);
    bool isEqual(const KivProperties& other) const;

    // Objects ----------------------------------------------------------------------
    std::shared_ptr<Copying> objectNamed(const QString& name) const;
    void setObject(const std::shared_ptr<Copying>& object, const QString& withName);
    // The preset library that supplies objects of the named slot ("pattern",
    // "gradientItem", "fillColor" ...), from the shared preset manager; none for
    // slots no library supplies.
    static std::shared_ptr<KivPresetContainer> presetContainerForObjectName(const QString& name);

    // Remembering (only with a delegate) ----------------------------------------------
    void rememberAllValues();
    void rememberValueForKey(const QString& key);
    void recallValueForKey(const QString& key);
    // "<owner class>##<key>".
    QString rememberKeyForPropertyKey(const QString& key) const;
    // Forgets every remembered value; for tests.
    static void resetRememberedValues();

    // Control binding ------------------------------------------------------------------
    void configureView(const KivBindingView& view);
    void configureWithViews(const std::vector<KivBindingView*>& views);
    void configureControl(MVControlProtocol& control);
    void configureTableViewController(KivBindingTableController& controller);
    void configureObjectView(const KivBindingView& view);
    void configureObjectWithViews(const std::vector<KivBindingView*>& views);
    void configureObjectControl(MVControlProtocol& control);
    void configureObjectTableViewController(KivBindingTableController& controller);
    void configureActionView(const KivBindingView& view);
    void configureActionWithViews(const std::vector<KivBindingView*>& views);
    void configureActionControl(MVActionProtocol& control);
    void configureActionTableViewController(KivBindingTableController& controller);
    static void unconfigureObjectWithViews(const std::vector<KivBindingView*>& views);
    static void unconfigureObjectTableViewController(KivBindingTableController& controller);

    // Undo and modal editing ----------------------------------------------------------------
    // Records the edit of one property as a step "Set <title>", folding a run of
    // edits of the same property of this set into one step.
    void addUndoWithKey(const QString& key);
    // The text that identifies a step of one property of this set.
    QString undoActionStringForKey(const QString& key) const;
    // Puts the property back to its old value without callbacks, notification or undo.
    void quietlyRestoreOldValueForKey(const QString& key);
    void prepareModalEditing();
    void applyModalEditingWithUndoTitle(const QString& title);
    void cancelModalEditing();
    void clearModalEditing();
    bool isModalEditing() const { return modelEditingOriginalValues_.has_value(); }
    const std::optional<QVariantMap>& modelEditingOriginalValues() const { return modelEditingOriginalValues_; }
    const std::optional<KivObjectsDictionary>& modelEditingOriginalObjects() const {
        return modelEditingOriginalObjects_;
    }

private:
    class QuietBracket;
    // Sets a value between the will and did calls, quietly while notifications are held back.
    void changeValue(KivProperty& property, float value, const QString& key);
    const KivObjectAccessors* delegateAccessors() const;
    std::shared_ptr<UndoManager> documentUndoManager() const;
    bool undoRemovalInProgress() const;
    void registerBulkValuesUndo(const QString& title, bool quiet);
    void registerBulkObjectsUndo(const QString& title, bool quiet);

    std::map<QString, std::shared_ptr<KivProperty>> properties_;
    uint64_t membershipChanges_ = 0;
    bool blockNotifications_ = false;
    bool blockDelegate_ = false;
    std::vector<KivObjectSlot> objects_;
    std::vector<std::shared_ptr<KivPropertiesAction>> actions_;
    std::optional<QVariantMap> modelEditingOriginalValues_;
    std::optional<KivObjectsDictionary> modelEditingOriginalObjects_;
    bool multiChange_ = false;
    std::weak_ptr<KivPropertiesDelegate> delegate_;
    std::weak_ptr<KivPropertiesImage> image_;
    QString identifier_;
    // Names this set among every set of the process, never reused.
    quint64 serialNumber_ = 0;
};
