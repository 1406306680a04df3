/*
 * Builds the list of tools, finds tools in it by class, name, type or pack, and moves the active
 * role between them. The list is taken from the current application group on each call, while the
 * active and previous tools are only weak pointers, so a tool that nothing else holds any more
 * stops being either. Switches by class or name end in setActiveTool, which does the change
 * through setActiveToolQuiet and then announces it; deactivateAnyTool makes its own switch.
 * Settings from favourites and built-in tools reach the active tool as copies, through
 * takeSettingsFrom.
 */
#include "engine/properties/KivToolsPresetContainer.h"

#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolClass.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetGroup.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QBuffer>

#include <algorithm>

const QString& KivToolsPresetContainer::ActiveToolDidChangeNotification = KivPresetGroup::ActiveToolDidChangeNotification;
const QString KivToolsPresetContainer::DefaultToolClassNameKey = QStringLiteral("defaultToolClassName");
const QString KivToolsPresetContainer::CurrentIndexInToolPacksKey =
    QStringLiteral("MVSettingCurrentIndexInToolPacksKey");

namespace {

constexpr qint64 MoveToolType = 1;
constexpr qint64 PaintToolType = 2;
constexpr qint64 NullToolType = 1002;

const QString PaintToolClassName = QStringLiteral("KivPaintTool");
const QString EyedropperToolClassName = QStringLiteral("KivEyedropperTool");
const QString ElastifyToolClassName = QStringLiteral("KivElastifyTool");

bool hasIconName(const KivToolInterface& tool) {
    return tool.iconName().has_value();
}

}  // namespace

const std::vector<KivToolsPresetContainer::DefaultTool>& KivToolsPresetContainer::defaultTools() {
    // Each row also supplies the name and shortcut when
    // addMissingItemsToCurrentAppGroupIfNecessary makes a tool, so a class added to
    // missingToolsOrder needs a row here too.
    static const std::vector<DefaultTool> tools{
        {"KivMoveTool", "Move", "V"},
        {"KivSelectRectTool", "Select Rectangle", "M"},
        {"KivSelectEllipseTool", "Select Ellipse", "M"},
        {"KivCropTool", "Crop", "C"},
        {"KivEyedropperTool", "Eyedropper", "I"},
        {"KivPaintTool", "Paint", "B"},
        {"KivPencilTool", "Pencil", "B"},
        {"KivWetPaintTool", "Wet Paint", "B"},
        {"KivCloneTool", "Clone", "S"},
        {"KivHealTool", "Heal", "S"},
        {"KivEraserTool", "Eraser", "E"},
        {"KivSmudgeTool", "Smudge", ""},
        {"KivBlurTool", "Blur", ""},
        {"KivSharpenTool", "Sharpen", ""},
        {"KivDodgeTool", "Dodge", "O"},
        {"KivBurnTool", "Burn", "O"},
        {"KivSpongeTool", "Sponge", "O"},
        {"KivSelectLassoTool", "Lasso", "L"},
        {"KivSelectPolyLassoTool", "Polygon Lasso", "L"},
        {"KivSelectMagicWandTool", "Magic Wand", "W"},
        {"KivBucketFillTool", "Bucket Fill", "G"},
        {"KivPatternBucketFillTool", "Pattern Bucket Fill", "G"},
        {"KivGradientFillTool", "Gradient Fill", "G"},
        {"KivGuidelinesTool", "Guidelines", "U"},
        {"KivTextTool", "Text", "T"},
        {"KivZoomTool", "Zoom", "Z"},
        {"KivPanTool", "Pan", "H"},
        {"KivRotateTool", "Rotate Canvas", "R"},
        {"KivFillTool", "Fill", ""},
        {"KivPatternFillTool", "Pattern Fill", ""},
        {"KivFreeTransformTool", "Free Transform", ""},
        {"KivElastifyTool", "Elastify", ""},
        {"KivFilterTool", "Filter", ""},
        {"KivFeatureTool", "Feature", ""},
        {"KivOperationTool", "Operation", ""},
        {"KivAdjustmentTool", "Adjustment", ""},
        {"KivQuickAdjustmentTool", "Quick Adjustment", ""},
        {"KivBrushPreviewTool", "Brush Preview", ""},
        {"KivNullTool", "Null Tool", ""},
    };
    return tools;
}

const std::vector<QString>& KivToolsPresetContainer::missingToolsOrder() {
    // Holds the same classes as defaultTools in a different order: KivSelectRectTool is second
    // there, but follows KivSpongeTool here.
    static const std::vector<QString> order{
        "KivMoveTool", "KivCropTool", "KivEyedropperTool", "KivPaintTool",
        "KivPencilTool", "KivWetPaintTool", "KivCloneTool", "KivHealTool",
        "KivEraserTool", "KivSmudgeTool", "KivBlurTool", "KivSharpenTool",
        "KivDodgeTool", "KivBurnTool", "KivSpongeTool", "KivSelectRectTool",
        "KivSelectEllipseTool", "KivSelectLassoTool", "KivSelectPolyLassoTool", "KivSelectMagicWandTool",
        "KivBucketFillTool", "KivPatternBucketFillTool", "KivGradientFillTool", "KivGuidelinesTool",
        "KivTextTool", "KivZoomTool", "KivPanTool", "KivRotateTool",
        "KivFillTool", "KivPatternFillTool", "KivFreeTransformTool", "KivElastifyTool",
        "KivFilterTool", "KivFeatureTool", "KivOperationTool", "KivAdjustmentTool",
        "KivQuickAdjustmentTool", "KivBrushPreviewTool", "KivNullTool",
    };
    return order;
}

// Hooks ------------------------------------------------------------------------------------------

const KivPresetItemClass& KivToolsPresetContainer::itemClass() const {
    return KivToolInterface::itemClass();
}

std::shared_ptr<KivPresetGroup> KivToolsPresetContainer::groupWithURL(const QUrl& url) const {
    if (unwrittenDefaultGroup_ && unwrittenDefaultGroup_->first == url) {
        // Taking the bytes out empties the slot, so they serve one read only and a later call for
        // the same URL goes to the file. A call for another URL leaves them waiting. The member is
        // mutable because this hook is const.
        const QByteArray contents = std::exchange(unwrittenDefaultGroup_, std::nullopt)->second;
        return KivPresetGroup::initWithURLAndContents<KivToolsPresetGroup>(url, itemClass(), contents);
    }
    return KivPresetGroup::initWithURL<KivToolsPresetGroup>(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivToolsPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivToolsPresetGroup>(url, itemClass());
}

std::shared_ptr<KivToolInterface> KivToolsPresetContainer::newTool(const QString& className, const QString& name,
                                                                   const QString& shortcut) {
    const KivPresetItemClass* toolClass = KivClassRegistry::shared().classNamed(className);
    // Null stands for both an unregistered class and an instance that is not a tool; the callers
    // skip such an entry and go on with the next.
    if (!toolClass) return nullptr;
    auto tool = std::dynamic_pointer_cast<KivToolInterface>(toolClass->instantiate());
    if (!tool) return nullptr;
    tool->setNameQuiet(name);
    if (!shortcut.isEmpty()) tool->setShortcut(shortcut);
    return tool;
}

void KivToolsPresetContainer::createDefaultGroupAtURL(const QUrl& url) {
    const std::shared_ptr<KivPresetGroup> group = emptyGroupWithURL(url);
    for (const DefaultTool& entry : defaultTools())
        if (auto tool = newTool(entry.className, entry.name, entry.shortcut)) group->addItem(tool);
    // The tools in use are read from the bytes, exactly as from the file once
    // it is written: a tool fresh from its class and one read back differ in
    // what reading fills in.
    QBuffer contents;
    // When the buffer cannot be opened or the stream call returns a negative number, no bytes are
    // kept for groupWithURL and the group goes to saveNewGroup instead.
    if (contents.open(QIODevice::WriteOnly) && group->saveItemsJSONToStream(contents) >= 0) {
        unwrittenDefaultGroup_ = std::make_pair(url, contents.data());
        return;
    }
    saveNewGroup(*group);
}

void KivToolsPresetContainer::addMissingItemsToCurrentAppGroupIfNecessary() {
    const std::shared_ptr<KivPresetGroup> group = currentAppGroup();
    if (!group) return;
    for (const QString& className : missingToolsOrder()) {
        const KivPresetItemClass* toolClass = KivClassRegistry::shared().classNamed(className);
        // Only absent classes get a new tool, so repeated calls add nothing more. With just Pencil
        // and Heal missing, Pencil is appended first and Heal after it, following
        // missingToolsOrder, and the existing items keep their places.
        if (!toolClass || group->containsItemOfClass(*toolClass)) continue;
        const auto entry = std::find_if(defaultTools().begin(), defaultTools().end(),
                                        [&](const DefaultTool& d) { return d.className == className; });
        // The search result is used without a check for the end, which relies on every class in
        // missingToolsOrder having a row in defaultTools.
        auto tool = newTool(className, entry->name, entry->shortcut);
        if (!tool) continue;
        // These two get their objects before addItem, so the group never holds them without.
        if (className == "KivCloneTool" || className == "KivHealTool") tool->attachNecessaryObjects();
        group->addItem(tool);
    }
}

// Tools --------------------------------------------------------------------------------------------

KivToolsPresetContainer::ToolList KivToolsPresetContainer::tools() {
    // The vector is a fresh snapshot whose pointers share ownership of the tools, so callers can
    // switch tools or change the group while going through it. Items that are not tools are left
    // out, and without a group the list is empty.
    ToolList list;
    if (const std::shared_ptr<KivPresetGroup> group = currentAppGroup())
        for (const auto& item : group->items())
            if (auto tool = std::dynamic_pointer_cast<KivToolInterface>(item)) list.push_back(std::move(tool));
    return list;
}

std::shared_ptr<KivToolInterface> KivToolsPresetContainer::toolByClass(const KivPresetItemClass* itemClass) {
    // The check covers names the registry does not know, which arrive here as null. Classes are
    // compared by address, so a tool of a derived class does not match its base.
    if (!itemClass) return nullptr;
    for (const auto& tool : tools())
        if (&tool->presetClass() == itemClass) return tool;
    return nullptr;
}

std::shared_ptr<KivToolInterface> KivToolsPresetContainer::toolByClassName(const QString& className) {
    return toolByClass(KivClassRegistry::shared().classNamed(className));
}

std::shared_ptr<KivToolInterface> KivToolsPresetContainer::toolByType(qint64 type) {
    for (const auto& tool : tools())
        if (tool->type() == type) return tool;
    return nullptr;
}

std::shared_ptr<KivToolInterface> KivToolsPresetContainer::eyedropperTool() {
    return toolByClassName(EyedropperToolClassName);
}

const KivPresetItemClass* KivToolsPresetContainer::defaultToolClass() {
    return KivClassRegistry::shared().classNamed(PaintToolClassName);
}

// Switching ------------------------------------------------------------------------------------------

void KivToolsPresetContainer::rememberToolClass(const KivToolInterface& tool) {
    // The name is stored as text so that setDefaultActiveTool can look it up in the class registry
    // at a later start.
    const auto defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(tool.className(), DefaultToolClassNameKey);
    defaults->synchronize();
}

void KivToolsPresetContainer::setActiveTool(const std::shared_ptr<KivToolInterface>& tool) {
    // Returning early for the active tool avoids a needless deactivate and activate, and keeps
    // previousTool_ from becoming the same tool as the active one.
    if (!tool || tool == activeTool()) return;
    // This must come before setActiveToolQuiet, which overwrites activeTool_.
    previousTool_ = activeTool_;
    // A plain switch drops the favourite selection; -1 means that none is selected.
    // setActiveToolFromFavouriteTool sets its identifier afterwards for this reason.
    identifierOfSelectedFavouriteTool_ = -1;
    setActiveToolQuiet(tool);
    if (hasIconName(*tool)) rememberToolClass(*tool);
    NotificationCenter::defaultCenter()->postNotificationName(ActiveToolDidChangeNotification);
}

void KivToolsPresetContainer::setActiveToolQuiet(const std::shared_ptr<KivToolInterface>& tool) {
    // The old tool is detached before the new one attaches, so the two are not attached at once.
    // Unlike setActiveTool, this has no check for the same tool: passing the active one
    // deactivates and activates it again. Passing null leaves no active tool.
    if (const auto old = activeTool()) old->deactivate();
    activeTool_ = tool;
    if (tool) tool->activate();
}

void KivToolsPresetContainer::setActiveToolWithClass(const KivPresetItemClass* itemClass) {
    const auto active = activeTool();
    if (active && itemClass && &active->presetClass() == itemClass) return;
    const ToolList list = tools();
    if (list.empty()) return;
    std::shared_ptr<KivToolInterface> tool = toolByClass(itemClass);
    // A null class and a class without a tool in the list both end at the first tool, which is not
    // asked whether it can activate. A tool that is found but refuses leaves the active tool in
    // place.
    if (!tool) tool = list.front();
    else if (!tool->canActivate()) return;
    setActiveTool(tool);
}

void KivToolsPresetContainer::setActiveToolWithClassName(const QString& className) {
    setActiveToolWithClass(KivClassRegistry::shared().classNamed(className));
}

void KivToolsPresetContainer::setActiveToolWithClassNameIfPresent(const QString& className) {
    // Without this test an unknown name would reach setActiveToolWithClass as a null class and
    // switch to the first tool in the list.
    if (toolByClassName(className)) setActiveToolWithClassName(className);
}

void KivToolsPresetContainer::setActiveToolToPrevious() {
    // Both are locked into shared pointers up front, because setActiveTool changes the two members
    // while this method still needs the old values.
    const auto previous = previousTool();
    const auto active = activeTool();
    if (previous && previous != active) {
        const ToolList withIcon = toolsWithIcon();
        // A previous tool without an icon name, or one no longer in the list, is not returned to;
        // the fallback below is used instead.
        if (std::find(withIcon.begin(), withIcon.end(), previous) != withIcon.end()) {
            setActiveTool(previous);
            return;
        }
    }
    const auto paint = toolByType(PaintToolType);
    // The fallback is Paint, or Move when the previous tool is already Paint. Say Paint is active
    // with no previous tool: the first call picks Paint, records it as previous and switches
    // nothing. The second call finds Paint as both previous and active and so picks Move. A third
    // call goes back to Paint by the normal path, provided it has an icon name.
    const auto fallback = previous && previous == paint ? toolByType(MoveToolType) : paint;
    // This value lasts only when setActiveTool returns early, for the active tool or for null; on
    // a real switch it is replaced by the tool being left.
    previousTool_ = fallback;
    setActiveTool(fallback);
}

void KivToolsPresetContainer::setDefaultActiveTool() {
    const QString remembered = UserDefaults::standardUserDefaults()->stringForKey(DefaultToolClassNameKey);
    if (!remembered.isEmpty()) {
        const KivPresetItemClass* rememberedClass = KivClassRegistry::shared().classNamed(remembered);
        const auto tool = toolByClass(rememberedClass);
        // The icon is checked again here because deactivateAnyTool stores the class name without
        // looking at it, so the remembered tool may be one that the tool bar does not show.
        if (tool && hasIconName(*tool)) {
            setActiveToolWithClass(rememberedClass);
            return;
        }
    }
    // If the paint class is not registered this passes null, which selects the first tool in the
    // list.
    setActiveToolWithClass(defaultToolClass());
}

void KivToolsPresetContainer::deactivateAnyTool() {
    const auto active = activeTool();
    // Stopping when the Null tool is already active keeps a second call from recording the Null
    // tool as both the remembered and the previous tool.
    if (!active || active->type() == NullToolType) return;
    rememberToolClass(*active);
    active->deactivate();
    // Recording the parked tool lets setActiveToolToPrevious bring it back if it has an icon name.
    previousTool_ = active;
    const auto nullTool = toolByType(NullToolType);
    if (nullTool) nullTool->activate();
    // With no Null tool in the list the active tool becomes empty, and the switch is still
    // announced.
    activeTool_ = nullTool;
    NotificationCenter::defaultCenter()->postNotificationName(ActiveToolDidChangeNotification);
}

// Only objects that the active tool needs are taken, each as a copy, so later edits to the active
// tool's brush do not reach the favourite or built-in tool it came from. Colour, name and shortcut
// stay as they are.
void KivToolsPresetContainer::takeSettingsFrom(const KivToolInterface& source) {
    const auto active = activeTool();
    if (!active) return;
    // A source without the object leaves the tool's own.
    if (active->needsBrush() && source.brush()) active->setBrush(source.brush()->copyItem());
    if (active->needsGradient() && source.gradient()) active->setGradient(source.gradient()->copyItem());
    if (active->needsPattern() && source.pattern()) active->setPattern(source.pattern()->copyItem());
    active->properties()->updateValuesFromProperties(*source.properties(), false);
}

void KivToolsPresetContainer::resetActiveTool() {
    const auto active = activeTool();
    if (!active) return;
    const std::shared_ptr<KivPresetGroup> builtin = defaultAppGroup();
    const KivPresetItemClass* elastify = KivClassRegistry::shared().classNamed(ElastifyToolClassName);
    // Elastify tools and classes derived from them go back to their property defaults and do not
    // use the built-in group's values.
    if (elastify && active->presetClass().isSubclassOfClass(*elastify)) {
        active->properties()->resetAllValuesToDefaultWithQuiet(false);
        return;
    }
    if (!builtin) return;
    const auto counterpart = std::dynamic_pointer_cast<KivToolInterface>(builtin->itemOfClass(active->presetClass()));
    if (counterpart) takeSettingsFrom(*counterpart);
    // Cleanup comes last because the counterpart is an item of this group and its settings must be
    // read first.
    builtin->cleanup();
}

// Tool packs -------------------------------------------------------------------------------------------

KivToolsPresetContainer::ToolList KivToolsPresetContainer::toolsWithIcon() {
    ToolList list;
    for (const auto& tool : tools())
        if (hasIconName(*tool)) list.push_back(tool);
    return list;
}

std::vector<qint64> KivToolsPresetContainer::toolPacks() {
    std::vector<qint64> packs;
    for (const auto& tool : tools()) {
        // Testing the image first also keeps toolpack() from being called on a tool without one;
        // the base version of toolpack() throws.
        if (tool->icon().isNull()) continue;
        const qint64 pack = tool->toolpack();
        // The linear search keeps the order of first appearance: tools in packs 4, 2, 4, 7 give 4,
        // 2, 7.
        if (std::find(packs.begin(), packs.end(), pack) == packs.end()) packs.push_back(pack);
    }
    return packs;
}

KivToolsPresetContainer::ToolList KivToolsPresetContainer::toolsInPack(qint64 pack) {
    ToolList list;
    // Every tool in the list is asked for its pack, so each concrete tool class has to override
    // toolpack(), whether or not it has an icon.
    for (const auto& tool : tools())
        if (tool->toolpack() == pack) list.push_back(tool);
    return list;
}

KivToolsPresetContainer::ToolList KivToolsPresetContainer::sortedToolsWithIcon() {
    ToolList list;
    // Packs follow their first appearance and tools keep list order within a pack: A in pack 2, B
    // in pack 1 and C in pack 2 come out as A, C, B.
    for (const qint64 pack : toolPacks()) {
        const ToolList inPack = toolsInPack(pack);
        list.insert(list.end(), inPack.begin(), inPack.end());
    }
    return list;
}

std::optional<qsizetype> KivToolsPresetContainer::indexOfTool(const std::shared_ptr<KivToolInterface>& tool,
                                                               qint64 inPack) {
    const ToolList list = toolsInPack(inPack);
    const auto found = std::find(list.begin(), list.end(), tool);
    // The position counts within the pack, not within the whole list. A null tool and a tool from
    // another pack both give no index.
    if (!tool || found == list.end()) return std::nullopt;
    return found - list.begin();
}

void KivToolsPresetContainer::updateIndexInToolPacks() {
    const auto active = activeTool();
    if (!active) return;
    const qint64 pack = active->toolpack();
    const std::optional<qsizetype> index = indexOfTool(active, pack);
    if (!index) return;
    const auto defaults = UserDefaults::standardUserDefaults();
    // The stored map is read, changed and written back whole so that the entries of other packs
    // survive. With the active tool third in pack 4, the entry "4" becomes 2. A missing default
    // reads as an empty map.
    QVariantMap indexes = defaults->objectForKey(CurrentIndexInToolPacksKey).toMap();
    indexes.insert(QString::number(pack), qint64(*index));
    defaults->setObject(indexes, CurrentIndexInToolPacksKey);
}

// Saving ---------------------------------------------------------------------------------------------------

bool KivToolsPresetContainer::saveTools(Error* error) {
    bool saved = true;
    for (const std::shared_ptr<KivPresetGroup>& group : {currentAppGroup(), favouriteGroup()}) {
        Error failure;
        // A failed application group does not stop the favourites from being saved. Groups that
        // are absent or report that they cannot save count as success.
        if (group && group->canSave() && !group->saveJSON(&failure)) {
            // Only the first failure is passed on; saved is still true at that point and turns
            // false right after.
            if (saved) Error::fill(error, failure);
            saved = false;
        }
    }
    return saved;
}

// Favourites -------------------------------------------------------------------------------------------------

bool KivToolsPresetContainer::addCurrentToolToFavourites() {
    const auto active = activeTool();
    if (!active || !hasIconName(*active)) return false;
    const auto favourite = active->copyTool();
    if (!favourite) return false;
    // A favourite with a brush takes the brush's name, so several favourites made from one tool
    // can be told apart by their brushes. The active tool keeps its own name, since only the copy
    // is renamed.
    if (favourite->needsBrush() && favourite->brush()) favourite->setNameQuiet(favourite->brush()->name());
    favouriteGroup()->addItem(favourite);
    return true;
}

void KivToolsPresetContainer::removeFavouriteToolAtIndex(qsizetype index) {
    favouriteGroup()->deleteItemAtIndex(index);
}

void KivToolsPresetContainer::removeFavouriteToolsAtIndexes(const std::set<qsizetype>& indexes) {
    favouriteGroup()->deleteItemsAtIndexes(indexes);
}

void KivToolsPresetContainer::moveFavouriteToolAtIndex(qsizetype from, qsizetype toIndex) {
    favouriteGroup()->moveObjectAtIndex(from, toIndex);
}

void KivToolsPresetContainer::moveFavouriteToolsAtIndex(qsizetype, qsizetype) {}

void KivToolsPresetContainer::setActiveToolFromFavouriteTool(const std::shared_ptr<KivToolInterface>& favourite) {
    if (!activeTool() || !favourite) return;
    // The favourite itself never becomes active: the list's tool of the same class does, and then
    // receives the favourite's settings. The switch has to come first because takeSettingsFrom
    // writes to whichever tool is active.
    setActiveToolWithClass(&favourite->presetClass());
    // Set after the switch, since setActiveTool resets it to -1.
    identifierOfSelectedFavouriteTool_ = favourite->identifier();
    takeSettingsFrom(*favourite);
}

bool KivToolsPresetContainer::renameFavouriteTool(const std::shared_ptr<KivToolInterface>& tool,
                                                  const QString& name) {
    if (!tool || name.isEmpty()) return false;
    tool->setName(name);
    // The brush is renamed along with the tool, which keeps the two names equal as
    // addCurrentToolToFavourites set them up.
    if (tool->needsBrush() && tool->brush()) tool->brush()->setName(name);
    return true;
}
