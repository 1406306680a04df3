/*
 * Turns key presses into tool switches, tool key codes, canvas flags and menu commands. A press
 * becomes an (input, modifier flags) pair, is looked up in the list the current tool allows, and
 * goes to keyDown(), which offers it to each kind of receiver in turn. Building that list with
 * keyCommands() also settles an earlier switch: it may bring back the previous tool, and it clears
 * the modifiers, so a key release calls it for that effect alone. Presses are refused and releases
 * put off while a tool or control gesture runs.
 */
#include "app/menus/MVKeyCommandManager.h"

#include "app/canvas/MVCanvasTouchController.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/export/MVExportPresenter.h"
#include "app/menus/MVDocumentMenuItemAction.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVSettings.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivTextTool.h"
#include "engine/tools/KivTool.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <QKeyEvent>

const QString MVKeyCommandManager::UpArrowInput = QStringLiteral("\u2191");
const QString MVKeyCommandManager::DownArrowInput = QStringLiteral("\u2193");
const QString MVKeyCommandManager::LeftArrowInput = QStringLiteral("\u2190");
const QString MVKeyCommandManager::RightArrowInput = QStringLiteral("\u2192");
const QString MVKeyCommandManager::EscapeInput = QStringLiteral("\x1b");
const QString MVKeyCommandManager::ReturnInput = QStringLiteral("\r");
const QString MVKeyCommandManager::BackspaceInput = QString(QChar(8));

namespace {

constexpr std::int64_t Cmd = KivModifierKeys::Command;
constexpr std::int64_t CmdShift = KivModifierKeys::Command | KivModifierKeys::Shift;
constexpr std::int64_t NoModifierType = 4;

std::shared_ptr<MVDocument> activeDocument() {
    return MVDocumentController::sharedDocumentController()->activeMVDocument();
}

std::shared_ptr<KivImage3> activeImage() { return MVDocumentController::sharedDocumentController()->activeKivImage(); }

// The active image while its document allows the edit menu's commands.
std::shared_ptr<KivImage3> imageShowingMenu() {
    const auto document = activeDocument();
    return document && document->canShowMenu() ? activeImage() : nullptr;
}

std::shared_ptr<KivImageSelect> activeSelection() {
    const auto image = activeImage();
    return image ? image->select() : nullptr;
}

std::shared_ptr<UndoManager> activeUndoManager() {
    const auto document = activeDocument();
    return document ? document->undoManager() : nullptr;
}

std::shared_ptr<KivToolsPresetContainer> tools() { return KivPresetManager::sharedInstance()->toolsContainer(); }

QString lowered(const std::optional<QString>& text) { return text ? text->toLower() : QString(); }

using Handler = void (*)();

// The handler is a plain function pointer, so a row's lambda can capture nothing and has to look
// up the active document or image when it runs. The input is read as UTF-8 for the list and as
// Latin-1 for the match, so it must stay ASCII for the two to agree.
struct MenuCommand {
    const char* input;
    std::int64_t flags;
    const char* title;
    Handler handler;
};

// The menu shortcuts, each an exact (input, modifiers) pair.
const std::vector<MenuCommand>& menuCommands() {
    // Each pair of input and flags occurs once: "z" with Command undoes, "z" with Command and
    // Shift redoes. A second row with the same pair would never run, since performMenuKey() stops
    // at the first match.
    static const std::vector<MenuCommand> commands{
        {",", Cmd, "Show Preferences",
         [] {
             const MVAppController* app = MVAppController::sharedInstance();
             (void)MVPreferencesViewController::present(app && app->view() ? app->view()->window() : nullptr);
         }},
        {"n", Cmd, "New Document",
         [] {
             // The controller opens once the autosave reports back, whatever its result.
             MVDocumentController::sharedDocumentController()->autosaveActiveDocumentIfNecessary([](bool) {
                 if (MVAppController* app = MVAppController::sharedInstance()) app->showNewImageController();
             });
         }},
        {"s", Cmd, "Save", [] { MVDocumentMenuItemAction::saveDocument(activeDocument()); }},
        {"w", Cmd, "Close", [] { MVDocumentMenuItemAction::closeDocument(activeDocument()); }},
        {"p", Cmd, "Print",
         [] {
             const MVAppController* app = MVAppController::sharedInstance();
             (void)MVExportPresenter::presentPrint(app ? app->topmostPresentedViewController() : nullptr);
         }},
        {"z", Cmd, "Undo",
         [] {
             if (const auto manager = activeUndoManager(); manager && manager->canUndo()) manager->undo();
         }},
        {"z", CmdShift, "Redo",
         [] {
             if (const auto manager = activeUndoManager(); manager && manager->canRedo()) manager->redo();
         }},
        {"x", Cmd, "Cut",
         [] {
             if (const auto image = imageShowingMenu()) image->editCut();
         }},
        {"c", Cmd, "Copy",
         [] {
             if (const auto image = imageShowingMenu()) image->editCopy();
         }},
        {"v", Cmd, "Paste",
         [] {
             if (const auto image = imageShowingMenu()) image->editPaste();
         }},
        {"t", Cmd, "Transform",
         [] {
             if (const auto image = activeImage()) image->editTransform();
         }},
        {"j", Cmd, "Duplicate Layer",
         [] {
             if (const auto image = activeImage()) image->duplicateSelectedLayers();
         }},
        {"g", Cmd, "Group Layers",
         [] {
             if (const auto image = activeImage()) (void)image->groupLayers();
         }},
        {"g", CmdShift, "Ungroup Layers",
         [] {
             if (const auto image = activeImage()) image->ungroupLayers();
         }},
        {",", CmdShift, "Hide Layers",
         [] {
             if (const auto image = activeImage()) image->disableSelectedLayers();
         }},
        {"a", Cmd, "Select All",
         [] {
             const auto image = imageShowingMenu();
             if (const auto select = image ? image->select() : nullptr) select->selectAll();
         }},
        {"d", Cmd, "Deselect",
         [] {
             if (const auto select = activeSelection()) select->deselect();
         }},
        {"d", CmdShift, "Reselect",
         [] {
             if (const auto select = activeSelection()) select->reselect();
         }},
        {"i", CmdShift, "Select Invert",
         [] {
             if (const auto select = activeSelection()) select->invert();
         }},
        {"f", CmdShift, "Apply Last Filter",
         [] {
             KivFilterEdit& edit = KivFilterEdit::shared();
             const auto image = activeImage();
             // A filter already being edited blocks the command, so the last filter is not applied
             // in the middle of another.
             if (image && edit.canApplyLastFilter() && !edit.isFiltering()) edit.applyLastFilter(image);
         }},
        {"x", CmdShift, "Elastify",
         [] {
             if (const auto image = activeImage()) image->editElastify();
         }},
        {"0", Cmd, "Zoom To Fit",
         [] {
             if (const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas()) canvas->scaleToFit();
         }},
        // The desktop's zoom keys: Ctrl++ (with or without Shift, or the keypad's +) and Ctrl+-.
        {"=", Cmd, "Zoom In",
         [] {
             if (const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas()) canvas->zoomIn();
         }},
        {"=", CmdShift, "Zoom In",
         [] {
             if (const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas()) canvas->zoomIn();
         }},
        {"-", Cmd, "Zoom Out",
         [] {
             if (const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas()) canvas->zoomOut();
         }},
        {"1", Cmd, "Zoom 100%",
         [] {
             if (const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas()) canvas->scaleTo(1.0f);
         }},
        {"r", Cmd, "Show Rulers",
         [] {
             // The rulers are an application setting, unlike the helpers, guidelines and grid
             // below, which are properties of the active image. The document is asked for only so
             // that nothing toggles when none is open.
             if (activeDocument()) MVSettings::setBool(!MVSettings::boolForKey(MVSettingRulersVisibleKey), MVSettingRulersVisibleKey);
         }},
        {"h", CmdShift, "Show Helpers", [] { MVKeyCommandManager::menuActionWithImagePropertyBoolKey("showHelpers"); }},
        {";", Cmd, "Show Guidelines", [] { MVKeyCommandManager::menuActionWithImagePropertyBoolKey("showGuidelines"); }},
        {"'", Cmd, "Show Grid", [] { MVKeyCommandManager::menuActionWithImagePropertyBoolKey("showGrid"); }},
        {"q", 0, "Selection Quick Mask",
         [] {
             if (const auto select = activeSelection()) select->showQuickMask();
         }},
    };
    return commands;
}

// The character a key stands for without Shift, on the common layout.
QString inputForKey(int key) {
    // Qt gives a letter the same key code with or without Shift, so the input is lower case and
    // Shift shows only in the flags. Key_Z with Command and Shift becomes "z" plus both flags,
    // which is the Redo row.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar('0' + (key - Qt::Key_0)));
    switch (key) {
    case Qt::Key_Up: return MVKeyCommandManager::UpArrowInput;
    case Qt::Key_Down: return MVKeyCommandManager::DownArrowInput;
    case Qt::Key_Left: return MVKeyCommandManager::LeftArrowInput;
    case Qt::Key_Right: return MVKeyCommandManager::RightArrowInput;
    case Qt::Key_Escape: return MVKeyCommandManager::EscapeInput;
    case Qt::Key_Return:
    case Qt::Key_Enter: return MVKeyCommandManager::ReturnInput;
    case Qt::Key_Backspace: return MVKeyCommandManager::BackspaceInput;
    case Qt::Key_Space: return QStringLiteral(" ");
    // A symbol and its shifted partner share one input, as the event carries the code of the
    // symbol typed. Command, Shift and the comma key may arrive as Key_Less; it becomes "," and
    // still meets the Hide Layers row.
    case Qt::Key_Equal:
    case Qt::Key_Plus: return QStringLiteral("=");
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return QStringLiteral("-");
    case Qt::Key_Comma:
    case Qt::Key_Less: return QStringLiteral(",");
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return QStringLiteral(";");
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return QStringLiteral("'");
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return QStringLiteral("[");
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return QStringLiteral("]");
    // An empty input makes keyCommandForEvent() drop the key. It must not go further, because an
    // empty input in a command stands for a modifier pressed alone.
    default: return {};
    }
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

Qt::KeyboardModifiers modifierOfKey(int key) {
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_Meta: return Qt::MetaModifier;
    // AltGr ends here: it counts as a modifier key but adds no modifier of its own, so the event's
    // own modifiers decide.
    default: return Qt::NoModifier;
    }
}

bool contains(const std::vector<MVKeyCommandManager::KeyCommand>& list, const MVKeyCommandManager::KeyCommand& command) {
    return std::any_of(list.begin(), list.end(), [&command](const auto& entry) { return entry.matches(command); });
}

}  // namespace

MVKeyCommandManager& MVKeyCommandManager::sharedInstance() {
    static MVKeyCommandManager manager;
    return manager;
}

MVKeyCommandManager::MVKeyCommandManager() : toolKeyMap_(createKeyboardToolKeyMap()) {}

std::map<QString, int> MVKeyCommandManager::createKeyboardToolKeyMap() {
    // Read in both directions: keyDown() turns an input into the code a tool expects, and
    // toolKeyCommandsArrayWithArray() turns a tool's code back into an input. The codes must stay
    // unique, or the way back would stop at the first input in key order. 0 is a real code, that
    // of "a", and not a sign for none.
    return {{UpArrowInput, 126},   {DownArrowInput, 125}, {LeftArrowInput, 123},     {RightArrowInput, 124},
            {EscapeInput, 53},     {ReturnInput, 36},     {BackspaceInput, 51},      {QStringLiteral("["), 33},
            {QStringLiteral("]"), 30}, {QStringLiteral("a"), 0}, {QStringLiteral("x"), 7}, {QStringLiteral("c"), 8},
            {QStringLiteral("v"), 9}};
}

// --- Key events ------------------------------------------------------------------------------

std::optional<MVKeyCommandManager::KeyCommand> MVKeyCommandManager::keyCommandForEvent(const QKeyEvent& event) {
    const int key = event.key();
    // Without the keypad bit, a digit on the keypad makes the same command as the one in the top
    // row.
    Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (isModifierKey(key)) {
        // The key's own modifier, whether or not the window system counts it yet.
        if (event.type() == QEvent::KeyPress) modifiers |= modifierOfKey(key);
        // The empty input marks a modifier on its own; keyDown() and performFlagKey() tell it from
        // a character by that.
        return KeyCommand{QString(), KivModifierKeys::flagsFromQtModifiers(modifiers), QString()};
    }
    const QString input = inputForKey(key);
    if (input.isEmpty()) return std::nullopt;
    return KeyCommand{input, KivModifierKeys::flagsFromQtModifiers(modifiers), QString()};
}

bool MVKeyCommandManager::handleKeyPress(const QKeyEvent& event) {
    // Refused before the list is built, since keyCommands() could change the tool under a running
    // gesture.
    if (gestureInProgress()) return false;
    // A repeat is the same key arriving again, not a new request: it must
    // leave the switch it repeats unsettled.
    const std::vector<KeyCommand> list = event.isAutoRepeat() ? keyCommandsForTool(activeTool()) : keyCommands();
    const std::optional<KeyCommand> command = keyCommandForEvent(event);
    // keyDown() reports nearly every command as taken, so this check is what lets an unknown key
    // pass on untouched.
    if (!command || !contains(list, *command)) return false;
    return keyDown(*command);
}

bool MVKeyCommandManager::handleKeyRelease(const QKeyEvent& event) {
    // While a key is held, some platforms send a release before each repeated press. Taking one
    // for the real release would end the hold early.
    if (event.isAutoRepeat()) return false;
    if (gestureInProgress()) {
        // Only noted: with the key let go in the middle of a drag, the tool stays until
        // gestureEnded() settles the switch.
        releaseDuringGesture_ = true;
        return false;
    }
    // The list built next is thrown away; the call is made for the tool switch and the cleared
    // modifiers. The release itself is never reported as taken.
    releaseDuringGesture_ = false;
    (void)keyCommands();
    return false;
}

void MVKeyCommandManager::gestureEnded() {
    // Two kinds of gesture can run, so one may still be going when the other ends. The note is
    // then kept for the next call.
    if (!releaseDuringGesture_ || gestureInProgress()) return;
    releaseDuringGesture_ = false;
    (void)keyCommands();
}

// --- The list --------------------------------------------------------------------------------

std::vector<MVKeyCommandManager::KeyCommand> MVKeyCommandManager::keyCommands() {
    // A hold-to-use tool is settled first, and a switch made by a plain shortcut is looked at only
    // if there was none. The previous tool is locked before the call, and the list is built for
    // it. If that tool no longer exists, the list holds no tool commands of its own, just the
    // menu's, the letters and the Option probe.
    std::shared_ptr<KivToolInterface> considered;
    if (const auto previous = auxPreviousTool_.lock(); activatePreviousAuxTool()) {
        considered = previous;
    } else if (activatePreviousTool()) {
        considered = tools()->activeTool();
    } else {
        // Read after activatePreviousTool() has run, because that call may have changed the active
        // tool even though both branches look alike.
        considered = tools()->activeTool();
    }
    // Comes after the switch, so that the tool now active is the one told that no modifier is
    // down.
    clearModifierFlags();
    return keyCommandsForTool(std::dynamic_pointer_cast<KivTool>(considered));
}

std::vector<MVKeyCommandManager::KeyCommand> MVKeyCommandManager::keyCommandsForTool(
    const std::shared_ptr<KivTool>& tool) const {
    const KeyCommand optionProbe{QString(), KivModifierKeys::Option, QString()};
    // A tool with a big dock takes Return and Option alone. Menu shortcuts and tool letters are
    // missing from its list, so handleKeyPress() turns them away.
    if (tool && tool->usesBigDock()) return {KeyCommand{ReturnInput, 0, QString()}, optionProbe};
    std::vector<KeyCommand> list;
    if (tool) list = toolKeyCommandsArrayWithArray(tool->keyCommands());
    const auto& menu = menuKeyCommandsArray();
    list.insert(list.end(), menu.begin(), menu.end());
    const auto letters = toolKeyCommandsArray();
    list.insert(list.end(), letters.begin(), letters.end());
    list.push_back(optionProbe);
    return list;
}

const std::vector<MVKeyCommandManager::KeyCommand>& MVKeyCommandManager::menuKeyCommandsArray() {
    // Built once, as the rows are fixed; the letters of the tools are gathered anew for each list.
    static const std::vector<KeyCommand> list = [] {
        std::vector<KeyCommand> commands;
        for (const MenuCommand& command : menuCommands())
            commands.push_back({QString::fromUtf8(command.input), command.flags, QString::fromUtf8(command.title)});
        return commands;
    }();
    return list;
}

std::vector<MVKeyCommandManager::KeyCommand> MVKeyCommandManager::toolKeyCommandsArray() const {
    std::vector<KeyCommand> list;
    const auto container = tools();
    // While the text tool places its box (from the click until the typing
    // ends) letters are text, even before the editing view has the keyboard.
    if (std::dynamic_pointer_cast<KivTextTool>(container->activeTool())) {
        const auto image = activeImage();
        if ((image && image->isTyping()) || KivProcessingManager::sharedInstance().hasToolGestureStarted()) return list;
    }
    for (const qint64 pack : container->toolPacks()) {
        for (const auto& tool : container->toolsInPack(pack)) {
            // A tool without a shortcut is left out, since an empty input would read as a modifier
            // pressed alone.
            if (!tool->shortcut().isEmpty()) list.push_back({tool->shortcut().toLower(), 0, tool->name()});
            const auto kivTool = std::dynamic_pointer_cast<KivTool>(tool);
            // A hold-to-use key is registered with the modifier it needs
            // (Command for the zoom tool), or the tool could never be reached.
            if (kivTool && kivTool->auxShortcut())
                list.push_back({lowered(kivTool->auxShortcut()),
                                modifierFlagWithPlatformType(kivTool->auxModifierShortcut()), tool->name()});
        }
    }
    return list;
}

std::vector<MVKeyCommandManager::KeyCommand> MVKeyCommandManager::toolKeyCommandsArrayWithArray(
    const QVariantList& array) const {
    std::vector<KeyCommand> list;
    for (const QVariant& element : array) {
        const QVariantList entry = element.toList();
        // An entry is an input or key code, a modifier type and a title; shorter ones are skipped.
        if (entry.size() < 3) continue;
        QString input = entry[0].toString();
        // A code is searched for in the map's values: 36 gives the Return input, and with modifier
        // type 3 the command is Command and Return. A code outside the map keeps its digits as the
        // input, so 99 becomes "99", which inputForKey() never produces.
        if (entry[0].typeId() != QMetaType::QString) {
            const int code = entry[0].toInt();
            for (const auto& [key, value] : toolKeyMap_) {
                if (value == code) {
                    input = key;
                    break;
                }
            }
        }
        list.push_back({input, modifierFlagWithPlatformType(entry[1].toLongLong()), entry[2].toString()});
    }
    return list;
}

// --- Handling --------------------------------------------------------------------------------

bool MVKeyCommandManager::keyDown(const KeyCommand& command) {
    if (gestureInProgress()) return false;
    // Stays set until clearModifierFlags() runs at the next keyCommands().
    activeModifierFlag_ = command.modifierFlags;
    const auto tool = activeTool();
    // The same test as in keyCommandsForTool(), so the commands listed for such a tool and the
    // ones handled here go together.
    if (tool && tool->usesBigDock()) return performBigDocsKey(command);
    // The tool hears of the key first, but that does not end the handling. With a tool that has
    // key commands, Command and C sends it code 8 and then still runs Copy. A modifier alone has
    // no code and arrives as changed flags.
    if (tool && !tool->keyCommands().isEmpty()) {
        const auto code = toolKeyMap_.find(command.input);
        if (code != toolKeyMap_.end()) {
            (void)tool->keyDown(code->second);
        } else if (command.input.isEmpty()) {
            tool->flagsChanged(command.modifierFlags);
        }
    }
    // A tool switch ends the handling, so a letter that selects a tool never runs a menu command
    // too. Plain shortcuts come before hold-to-use ones.
    if (performToolButtonKey(command)) return true;
    if (performAuxToolButtonKey(command)) return true;
    (void)performFlagKey(command);
    (void)performMenuKey(command);
    // The command was in the list: its tool, the canvas or a menu command took it.
    return true;
}

bool MVKeyCommandManager::performToolButtonKey(const KeyCommand& command) {
    // Plain keys only: with Command down, "v" must stay free for Paste.
    if (command.input.isEmpty() || command.modifierFlags != 0) return false;
    const auto container = tools();
    const std::vector<qint64> packs = container->toolPacks();
    // Packs are searched from last to first, and just the current tool of each is asked. If two
    // tools of a pack share a letter, the one last chosen there wins over its neighbour.
    for (auto pack = packs.rbegin(); pack != packs.rend(); ++pack) {
        const auto tool = currentToolInPack(*pack);
        if (tool && tool->shortcut().toLower() == command.input) {
            activateTool(tool);
            return true;
        }
    }
    // No current tool has the letter, so the first tool of any pack that has it is taken.
    for (const auto& tool : container->tools()) {
        if (tool && tool->shortcut().toLower() == command.input) {
            activateTool(tool);
            return true;
        }
    }
    return false;
}

bool MVKeyCommandManager::performAuxToolButtonKey(const KeyCommand& command) {
    if (command.input.isEmpty()) return false;
    const auto container = tools();
    // Not recorded again during a hold: a repeat of the held key would store the held tool as its
    // own predecessor, and the release could not go back.
    if (!performingAuxEvent_) auxPreviousTool_ = container->activeTool();
    // The flags are turned into the modifier numbering the tools use, so they can be compared with
    // auxModifierShortcut().
    const std::int64_t type = KivEvent::platformModifierKeyFlags(std::uint32_t(command.modifierFlags));
    for (const auto& entry : container->tools()) {
        const auto tool = std::dynamic_pointer_cast<KivTool>(entry);
        if (!tool || !tool->auxShortcut() || tool->auxModifierShortcut() != type) continue;
        if (lowered(tool->auxShortcut()) != command.input) continue;
        // If the tool is already active, the key is taken but no hold begins, and the release
        // leaves the tool in place.
        if (container->activeTool() != entry) {
            container->setActiveTool(entry);
            performingAuxEvent_ = true;
        }
        return true;
    }
    return false;
}

bool MVKeyCommandManager::performFlagKey(const KeyCommand& command) {
    // Only Option by itself goes to the canvas from here; Option with Shift, for one, does not.
    // The canvas is told of the release by clearModifierFlags().
    if (!command.input.isEmpty() || command.modifierFlags != KivModifierKeys::Option) return false;
    sendFlagsToCanvas(command.modifierFlags);
    return true;
}

bool MVKeyCommandManager::performMenuKey(const KeyCommand& command) {
    for (const MenuCommand& menu : menuCommands()) {
        // The modifiers must be equal, not just included. The plain "q" of the quick mask gets
        // here only when no tool has claimed that letter.
        if (command.input == QLatin1String(menu.input) && command.modifierFlags == menu.flags) {
            menu.handler();
            return true;
        }
    }
    return false;
}

bool MVKeyCommandManager::performBigDocsKey(const KeyCommand& command) {
    if (command.input != ReturnInput || command.modifierFlags != 0) return false;
    done();
    return true;
}

void MVKeyCommandManager::done() {
    // Return applies and ends a filter. With another big-dock tool it still counts as taken, but
    // nothing happens.
    if (std::dynamic_pointer_cast<KivFilterTool>(tools()->activeTool())) KivFilterEdit::shared().applyThenEndFilter();
}

// --- Tool switching --------------------------------------------------------------------------

void MVKeyCommandManager::activateTool(const std::shared_ptr<KivToolInterface>& tool) {
    const auto container = tools();
    // The first press switches and sets keyDown_. If the key is held, its repeats find the tool
    // already active and set keyRepeated_, which makes the release go back. A quick tap sets no
    // repeat, so the new tool stays. Pressing the letter of a tool that is already active, with no
    // switch pending, changes nothing.
    if (container->activeTool() != tool) {
        container->setActiveTool(tool);
        keyDown_ = true;
    } else if (keyDown_) {
        keyRepeated_ = true;
    }
}

bool MVKeyCommandManager::activatePreviousTool() {
    if (!keyDown_) return false;
    bool switched = false;
    const auto container = tools();
    const auto active = activeTool();
    // The switch was temporary if the key was held long enough to repeat, or if the tool was used
    // before the release, even without a repeat.
    if (keyRepeated_ || (active && active->eventsSinceActivate())) {
        const auto previous = container->previousTool();
        if (previous && previous != container->activeTool()) {
            container->setActiveTool(previous);
            cleanActiveImageDisplay();
            switched = true;
        }
        keyRepeated_ = false;
    }
    // Cleared in either case: after a quick tap the new tool is settled, and later use of it no
    // longer sends the user back.
    keyDown_ = false;
    return switched;
}

bool MVKeyCommandManager::activatePreviousAuxTool() {
    if (!performingAuxEvent_) return false;
    const auto container = tools();
    const auto previous = auxPreviousTool_.lock();
    // Unlike a plain shortcut, a hold-to-use key goes back however short the press was. A previous
    // tool that is gone leaves the current one active.
    if (previous && container->activeTool() != previous) {
        container->setActiveTool(previous);
        cleanActiveImageDisplay();
    }
    performingAuxEvent_ = false;
    // True means a hold was ended, even if no tool had to change; keyCommands() then leaves the
    // plain switch for its next call.
    return true;
}

// --- Modifiers -------------------------------------------------------------------------------

std::int64_t MVKeyCommandManager::modifierFlagWithPlatformType(std::int64_t type) {
    // Type 0 is Shift and not the lack of a modifier. Types outside 0 to 3, such as
    // NoModifierType, give no flags.
    switch (type) {
    case 0: return KivModifierKeys::Shift;
    case 1: return KivModifierKeys::Control;
    case 2: return KivModifierKeys::Option;
    case 3: return KivModifierKeys::Command;
    default: return 0;
    }
}

void MVKeyCommandManager::clearModifierFlags() {
    activeModifierFlag_ = 0;
    // The tool and the canvas are both told, even when no modifier was down, so neither keeps a
    // stale one after a tool switch.
    if (const auto tool = activeTool()) tool->flagsChanged(0);
    sendFlagsToCanvas(0);
}

void MVKeyCommandManager::menuActionWithImagePropertyBoolKey(const QString& key) {
    const auto image = activeImage();
    // Flips the stored value under the same key; without an active image nothing happens.
    if (const auto properties = image ? image->properties() : nullptr) properties->setBool(!properties->boolForKey(key), key);
}

// --- Helpers ---------------------------------------------------------------------------------

std::shared_ptr<KivTool> MVKeyCommandManager::activeTool() {
    // Null when the active tool is not a KivTool, so callers check it before use.
    return std::dynamic_pointer_cast<KivTool>(tools()->activeTool());
}

std::shared_ptr<KivToolInterface> MVKeyCommandManager::currentToolInPack(qint64 pack) {
    const auto inPack = tools()->toolsInPack(pack);
    if (inPack.empty()) return nullptr;
    // The chosen position in each pack is kept in the user defaults, under the pack's number as
    // text.
    const QVariantMap indexes =
        UserDefaults::standardUserDefaults()->objectForKey(KivToolsPresetContainer::CurrentIndexInToolPacksKey).toMap();
    // A pack with no entry starts at 0. A saved position that no longer fits falls back to the
    // first tool: 5 in a pack of two gives the tool at 0.
    const qint64 index = indexes.value(QString::number(pack), 0).toLongLong();
    return index >= 0 && index < qint64(inPack.size()) ? inPack[std::size_t(index)] : inPack.front();
}

bool MVKeyCommandManager::gestureInProgress() {
    const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    return processing.hasToolGestureStarted() || processing.hasControlGestureStarted();
}

void MVKeyCommandManager::cleanActiveImageDisplay() {
    // Run after going back to an earlier tool, so the display buffers are cleaned in every level
    // of the image.
    if (const auto image = activeImage()) image->cleanDisplayBufferInAllLevels();
}

void MVKeyCommandManager::sendFlagsToCanvas(std::int64_t flags) {
    const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas();
    // A touch controller of another type gives null here, and the flags are then dropped as they
    // are without a canvas.
    const auto touch = canvas ? std::dynamic_pointer_cast<MVCanvasTouchController>(canvas->canvasTouchController()) : nullptr;
    if (touch) touch->flagsChanged(flags);
}
