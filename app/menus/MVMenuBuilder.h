#pragma once

#include "platform/Error.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

class MVDocument;
class MVMenu;
class MVMenuItem;
class MVRootMenu;

// Turns the menu description (an XML property list of the program's
// resources) into the menu model and gives the items their behaviour by
// title. The description alone decides which menus and items exist, their
// order, separators, submenus and images; the builder alone decides what an
// item does, when it is enabled and whether it shows a check mark.
//
// The description is a dictionary with "Main Menu" and "Helper Menu", each a
// menu dictionary {"Items": [item...]}; an item is {"Separator": true} or has
// a "Title", an optional "Submenu" (a menu dictionary) and an optional
// "Image Name". Every plain item still without an action once the builder and
// the window have bound theirs is disabled (its command does not exist yet),
// and so is a submenu item with no such command below it.
class MVMenuBuilder {
public:
    using Action = std::function<void()>;

    // Reads the description ":/menus/<name>.plist". A description that cannot
    // be read gives an empty root menu; `readError` says why.
    explicit MVMenuBuilder(const QString& propertyListName);
    explicit MVMenuBuilder(QVariantMap propertyListRoot);

    const QVariantMap& propertyListRoot() const { return propertyListRoot_; }
    void setPropertyListRoot(QVariantMap root) { propertyListRoot_ = std::move(root); }
    const Error& readError() const { return readError_; }
    // Where "Image Name" images are looked up, as "<folder>/<name>.png"; ":/menus/images" by default.
    void setImageFolder(const QString& folder) { imageFolder_ = folder; }

    // A command of the window bound to the item of that title by `build`
    // (after the builder's own bindings); with `withoutDocument` it is usable
    // while no document is open. For an item the builder binds itself the
    // window's command runs after the builder's action (the right toolbar is
    // shown from the setting the item has just changed).
    void setWindowCommand(const QString& title, Action action, bool withoutDocument);

    // Makes the root menu from the description, binds it and keeps it.
    std::shared_ptr<MVRootMenu> build();
    const std::shared_ptr<MVRootMenu>& rootMenu() const { return rootMenu_; }

    // The parsing steps.
    std::shared_ptr<MVRootMenu> buildRootMenuFromPropertyListRoot(const QVariantMap& root) const;
    // None for a missing (invalid) dictionary.
    std::shared_ptr<MVMenu> buildMenuFromDictionary(const QVariant& dictionary) const;
    std::vector<std::shared_ptr<MVMenuItem>> itemsForArray(const QVariantList& array) const;
    std::shared_ptr<MVMenuItem> menuItemFromDictionary(const QVariantMap& dictionary) const;

    // The bindings of the File and Help items, Undo and Redo, the menu bar's
    // panel buttons, then those of the Edit, Image, Layer, Select, View,
    // Filters and Adjust menus.
    void bindActionsForMenu(const MVRootMenu& root) const;
    void bindActionsForEditMenu(const MVRootMenu& root) const;
    void bindActionsForImageMenu(const MVRootMenu& root) const;
    // The selection commands of the active image; the modify dialogs stay
    // unbound until their features exist.
    void bindActionsForSelectMenu(const MVRootMenu& root) const;
    // Adding, duplicating, deleting, masking, cropping, grouping, showing,
    // locking and merging the selected layers of the active image. Lock
    // Transparency and Lock Position show a check mark while a selected layer
    // has the lock on, and each choice is one undo step.
    void bindActionsForLayersMenu(const MVRootMenu& root) const;
    // The buttons at the menu bar's right, bound by position: the main menu's
    // first item opens the document browser and its last the open-documents
    // menu when they are plain items; the helper menu's items 0, 1 and 2 are
    // pencil mode, the layers panel and full screen. A position the
    // description lacks is reported once (`positionReports`) and binds nothing.
    void bindPanelButtons(const MVRootMenu& root) const;
    const QStringList& positionReports() const { return positionReports_; }
    void bindActionsForViewMenu(const MVRootMenu& root) const;
    // "Apply Last Filter" (retitled after the last filter each time the menu
    // asks whether it is enabled) and one item per catalogue row, starting
    // that filter on the active image, enabled only while its class is
    // registered (so a filter added later lights up by itself); then "Elastify...".
    void bindActionsForFiltersMenu(const MVRootMenu& root) const;
    // The Adjust menu: a quick adjustment per catalogue row (in "Adjust", or
    // "Auto Adjust" for the automatic ones) and "Color To Transparency",
    // "Add <title>" per row in "Adjustment Layer", and "Edit Adjustment
    // Layer...". A row is enabled only while its class is registered.
    void bindActionsForAdjustMenu(const MVRootMenu& root) const;

    // A check mark reading the active image's boolean property, and an action
    // storing its negation.
    static void bindMenuItemToActiveImageProperties(const std::shared_ptr<MVMenuItem>& item, const QString& key);
    // The same over a boolean setting of the program.
    static void bindActionForItemToSettings(const std::shared_ptr<MVMenuItem>& item, const QString& key);

    // The Information alert of the document: "Name: <name>", and its size,
    // resolution, layer count and size on disk.
    static QString informationTitle(const MVDocument& document);
    static QString informationMessage(const MVDocument& document);
    // The About alert: the program, its version and the libraries it is built on.
    static QString aboutTitle();
    static QString aboutMessage();

    // The image names shown in their own colours; every other image is recoloured white 0.8.
    static bool keepsImageColours(const QString& imageName);

private:
    QIcon imageNamed(const QString& name) const;
    void bindWindowCommands(const MVRootMenu& root) const;
    // Disables the plain items without an action and the submenu items with
    // nothing bound below them; true when something in the menu can run.
    static bool disableUnboundItems(const MVMenu& menu);

    QVariantMap propertyListRoot_;
    Error readError_;
    mutable QStringList positionReports_;
    QString imageFolder_ = QStringLiteral(":/menus/images");
    struct WindowCommand {
        Action action;
        bool withoutDocument = false;
    };
    std::map<QString, WindowCommand> windowCommands_;
    std::shared_ptr<MVRootMenu> rootMenu_;
};
