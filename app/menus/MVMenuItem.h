#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

// One command of the menus: a title (also the key by which it is found), an
// optional icon, and the blocks the menu builder attaches to it: the action
// run by `execute`, and the accessors asked afresh for the enabled state and
// the check mark each time a menu shows the item. A separator is an item
// without a title. Main thread only.
class MVMenuItem : public std::enable_shared_from_this<MVMenuItem> {
public:
    using Action = std::function<void()>;
    using Accessor = std::function<bool()>;

    explicit MVMenuItem(QString title = {});
    virtual ~MVMenuItem() = default;
    MVMenuItem(const MVMenuItem&) = delete;
    MVMenuItem& operator=(const MVMenuItem&) = delete;

    // A new item without a title that draws as a separator line.
    static std::shared_ptr<MVMenuItem> separator();

    // Runs the action when there is one.
    virtual void execute();

    // The enabled rule, evaluated now: without an active document only an item
    // marked usable without one can be enabled; with one, a plain item needs
    // the document to allow menu commands (the lighter test for items under
    // "View", none for Undo and Redo). An item that passes asks its enabled
    // accessor, else its stored flag.
    bool isEnabled() const;
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The checked accessor's answer when there is one, else the stored flag.
    bool isChecked() const;
    void setChecked(bool checked) { checked_ = checked; }
    // Exactly when a checked accessor is set.
    bool hasCheckbox() const { return static_cast<bool>(checkedAccessorBlock_); }
    // The item lies anywhere below the top-level submenu item titled "View".
    bool isItemInViewMenu() const;
    // The title begins with "Undo" or "Redo".
    bool isUndoOrRedo() const;
    // The program can be quit whatever the document is busy with (an open
    // filter or adjustment panel is cancelled on the way out).
    bool isQuit() const;
    bool isSeparator() const { return separator_; }

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QIcon& image() const { return image_; }
    void setImage(const QIcon& image) { image_ = image; }
    const QString& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(const QString& identifier) { accessibilityIdentifier_ = identifier; }
    std::shared_ptr<MVMenuItem> parentItem() const { return parentItem_.lock(); }
    void setParentItem(const std::shared_ptr<MVMenuItem>& parent) { parentItem_ = parent; }
    bool enabledWithoutActiveDocument() const { return enabledWithoutActiveDocument_; }
    void setEnabledWithoutActiveDocument(bool enabled) { enabledWithoutActiveDocument_ = enabled; }
    const Action& action() const { return action_; }
    virtual void setAction(Action action);
    const Accessor& enabledAccessorBlock() const { return enabledAccessorBlock_; }
    void setEnabledAccessorBlock(Accessor accessor) { enabledAccessorBlock_ = std::move(accessor); }
    const Accessor& checkedAccessorBlock() const { return checkedAccessorBlock_; }
    void setCheckedAccessorBlock(Accessor accessor) { checkedAccessorBlock_ = std::move(accessor); }

protected:
    // Whether the rule for items that open a submenu applies (they pass the document's gate).
    virtual bool opensSubmenu() const { return false; }

private:
    QString title_;
    QIcon image_;
    QString accessibilityIdentifier_;
    std::weak_ptr<MVMenuItem> parentItem_;
    bool enabledWithoutActiveDocument_ = false;
    bool enabled_ = true;
    bool checked_ = false;
    bool separator_ = false;
    Action action_;
    Accessor enabledAccessorBlock_;
    Accessor checkedAccessorBlock_;
};
