#pragma once

#include "engine/properties/KivPresetContainer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class KivToolInterface;
class KivPresetItemClass;

// The registry of tools. Every tool of the application is an item of the
// container's application group (the working file "AppGroupIOS"), so its
// settings persist between launches; favourite tools, copies of configured
// tools, are the items of its favourites group. The registry knows the active
// tool and the one before it, restores the remembered tool at start, parks on
// the Null tool while no document is active, resets a tool to the built-in
// settings and groups the tools into packs for the tool bar.
//
// Tool classes are found by name in the class registry; a class nobody
// registered is passed over wherever the registry would make a tool of it.
// There may be no active tool at all (before the first activation, or while the
// tools are still being read): every operation accepts that.
class KivToolsPresetContainer : public KivPresetContainer {
public:
    // Posted on the default centre, with no object, after every switch. The
    // preset group's own name for it, bound by reference: a copy made while the
    // library's globals are set up could be taken before the group's string
    // exists, and an empty name would reach every observer of every notification.
    static const QString& ActiveToolDidChangeNotification;  // "KivActiveToolDidChange"
    // User default: the class name of the remembered tool.
    static const QString DefaultToolClassNameKey;  // "defaultToolClassName"
    // User default: tool-pack number (as text) → index of the last tool used in the pack.
    static const QString CurrentIndexInToolPacksKey;  // "MVSettingCurrentIndexInToolPacksKey"

    // One tool of the default list.
    struct DefaultTool {
        QString className;
        QString name;
        QString shortcut;  // empty: none
    };
    // The default tools in the order of a new tool list.
    static const std::vector<DefaultTool>& defaultTools();
    // The classes in the order in which missing tools are appended to a loaded list.
    static const std::vector<QString>& missingToolsOrder();

    using ToolList = std::vector<std::shared_ptr<KivToolInterface>>;

    // Hooks.
    QString name() const override { return QStringLiteral("Tools"); }
    QString folderName() const override { return QStringLiteral("Tools"); }
    KivPresetContainerType type() const override { return Library; }
    const KivPresetItemClass& itemClass() const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString fileExtension() const override { return QStringLiteral("morvessan_tools"); }
    // A group with one new tool of each default class for the URL. It is made
    // as the bytes of its file but not written: the group read for the URL
    // next is read from them and counts as changed, so that `saveTools`
    // writes it. A first start thus writes no file before its window shows.
    void createDefaultGroupAtURL(const QUrl& url) override;
    // The group at the URL; the default group made for it, when not read yet.
    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    // Appends a tool of every default class the application group lacks.
    void addMissingItemsToCurrentAppGroupIfNecessary() override;

    // Tools ------------------------------------------------------------------------------
    // The items of the application group, in file order (read on first use).
    ToolList tools();
    std::shared_ptr<KivToolInterface> activeTool() const { return activeTool_.lock(); }
    std::shared_ptr<KivToolInterface> previousTool() const { return previousTool_.lock(); }
    // The first tool whose class is exactly `itemClass`, or none.
    std::shared_ptr<KivToolInterface> toolByClass(const KivPresetItemClass* itemClass);
    std::shared_ptr<KivToolInterface> toolByClassName(const QString& className);
    std::shared_ptr<KivToolInterface> toolByType(qint64 type);
    std::shared_ptr<KivToolInterface> eyedropperTool();
    // The paint tool's class, or none when no such class is registered.
    static const KivPresetItemClass* defaultToolClass();

    // Switching ----------------------------------------------------------------------------
    // Makes the tool active: the old one is deactivated first and becomes the
    // previous tool, a tool with an icon is remembered, and the switch is
    // announced. Nothing happens for the active tool itself or for no tool.
    void setActiveTool(const std::shared_ptr<KivToolInterface>& tool);
    // Deactivates the old tool and activates the new one; nothing else.
    void setActiveToolQuiet(const std::shared_ptr<KivToolInterface>& tool);
    // Activates the tool of the class (exactly); without one, the first tool of
    // the list; nothing when the class's tool cannot be activated.
    void setActiveToolWithClass(const KivPresetItemClass* itemClass);
    void setActiveToolWithClassName(const QString& className);
    // Activates the tool of the class only when the list holds one; otherwise
    // the active tool stays.
    void setActiveToolWithClassNameIfPresent(const QString& className);
    void setActiveToolToPrevious();
    // The remembered tool when it is known and has an icon, else Paint.
    void setDefaultActiveTool();
    // Parks on the Null tool, remembering the tool that was active.
    void deactivateAnyTool();
    // Gives the active tool the settings of its built-in counterpart.
    void resetActiveTool();

    // Tool packs -----------------------------------------------------------------------------
    ToolList toolsWithIcon();
    // The pack of every tool with an icon image, each once, in order of first appearance.
    std::vector<qint64> toolPacks();
    ToolList toolsInPack(qint64 pack);
    ToolList sortedToolsWithIcon();
    std::optional<qsizetype> indexOfTool(const std::shared_ptr<KivToolInterface>& tool, qint64 inPack);
    void updateIndexInToolPacks();

    // Saving -----------------------------------------------------------------------------------
    // Writes the application group and then the favourites, each when changed;
    // false, with the first error, when a write failed.
    [[nodiscard]] bool saveTools(Error* error = nullptr);

    // Favourites --------------------------------------------------------------------------------
    bool addCurrentToolToFavourites();
    void removeFavouriteToolAtIndex(qsizetype index);
    void removeFavouriteToolsAtIndexes(const std::set<qsizetype>& indexes);
    void moveFavouriteToolAtIndex(qsizetype from, qsizetype toIndex);
    void moveFavouriteToolsAtIndex(qsizetype from, qsizetype toIndex);
    void setActiveToolFromFavouriteTool(const std::shared_ptr<KivToolInterface>& favourite);
    bool renameFavouriteTool(const std::shared_ptr<KivToolInterface>& tool, const QString& name);
    qint64 identifierOfSelectedFavouriteTool() const { return identifierOfSelectedFavouriteTool_; }
    void setIdentifierOfSelectedFavouriteTool(qint64 identifier) { identifierOfSelectedFavouriteTool_ = identifier; }

private:
    static std::shared_ptr<KivToolInterface> newTool(const QString& className, const QString& name,
                                                     const QString& shortcut);
    static void rememberToolClass(const KivToolInterface& tool);
    // Copies of the other tool's brush, gradient and pattern where the active
    // tool needs them, then its property values.
    void takeSettingsFrom(const KivToolInterface& source);

    // The default group made by createDefaultGroupAtURL and not read yet.
    mutable std::optional<std::pair<QUrl, QByteArray>> unwrittenDefaultGroup_;
    std::weak_ptr<KivToolInterface> activeTool_;
    std::weak_ptr<KivToolInterface> previousTool_;
    qint64 identifierOfSelectedFavouriteTool_ = -1;
};
