#pragma once

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KivTool;
class KivToolInterface;
class QKeyEvent;

// The keyboard commands of the window: the menu shortcuts, the tool letters,
// the hold-to-use keys of the pan and zoom tools, the keys the active tool
// handles itself and the Option probe. The window hands its key presses and
// releases to `handleKeyPress` and `handleKeyRelease`; only a press whose
// (input, modifiers) pair is in the current list is handled, anything else is
// left to the window. The menu shortcuts are not Qt shortcuts here: the menu
// bar's rows hold those, and a key Qt sees twice runs neither.
//
// The list is rebuilt at every request, which is every press or release that
// is not an auto-repeat. A request settles a tool switched by its letter (a
// letter that repeated, or whose tool was used, gives the previous tool back;
// a tapped one stays) and gives back the tool a held space replaced, and it
// clears the modifier flags of the last command.
//
// Main thread only.
class MVKeyCommandManager {
public:
    // A key command: the input (a lower-case character, or one of the inputs
    // below) and the exact modifier flags (`KivModifierKeys`).
    struct KeyCommand {
        QString input;
        std::int64_t modifierFlags = 0;
        QString title;  // empty: none
        bool matches(const KeyCommand& other) const {
            return input == other.input && modifierFlags == other.modifierFlags;
        }
    };

    static const QString UpArrowInput;
    static const QString DownArrowInput;
    static const QString LeftArrowInput;
    static const QString RightArrowInput;
    static const QString EscapeInput;
    static const QString ReturnInput;     // "\r"
    static const QString BackspaceInput;  // the character 8

    static MVKeyCommandManager& sharedInstance();

    MVKeyCommandManager();
    MVKeyCommandManager(const MVKeyCommandManager&) = delete;
    MVKeyCommandManager& operator=(const MVKeyCommandManager&) = delete;

    // The window's key events; true when a command took the key.
    bool handleKeyPress(const QKeyEvent& event);
    bool handleKeyRelease(const QKeyEvent& event);
    // The window's word that a drag or stroke on the canvas ended: a key let go
    // during it (the space bar before the mouse button) is settled now, so its
    // tool does not outlast the drag.
    void gestureEnded();
    // The command a key event stands for: a modifier key alone is the empty
    // input with the modifiers held; none for keys no command can name.
    static std::optional<KeyCommand> keyCommandForEvent(const QKeyEvent& event);

    // The list, after settling tool switches and clearing the modifier flags.
    std::vector<KeyCommand> keyCommands();
    // Handles a command of the list; false when it is ignored.
    bool keyDown(const KeyCommand& command);

    static const std::vector<KeyCommand>& menuKeyCommandsArray();
    std::vector<KeyCommand> toolKeyCommandsArray() const;
    // The active tool's own commands from its entries [key, modifier type, title].
    std::vector<KeyCommand> toolKeyCommandsArrayWithArray(const QVariantList& array) const;

    bool performToolButtonKey(const KeyCommand& command);
    bool performAuxToolButtonKey(const KeyCommand& command);
    bool performFlagKey(const KeyCommand& command);
    bool performMenuKey(const KeyCommand& command);
    bool performBigDocsKey(const KeyCommand& command);

    void activateTool(const std::shared_ptr<KivToolInterface>& tool);
    bool activatePreviousTool();
    bool activatePreviousAuxTool();
    // Applies and ends the running filter.
    void done();

    // Exactly one modifier of the last command; a combination gives false for all four.
    bool isShiftKeyDown() const { return activeModifierFlag_ == 0x20000; }
    bool isControlKeyDown() const { return activeModifierFlag_ == 0x40000; }
    bool isOptionKeyDown() const { return activeModifierFlag_ == 0x80000; }
    bool isCommandKeyDown() const { return activeModifierFlag_ == 0x100000; }
    std::int64_t activeModifierFlag() const { return activeModifierFlag_; }

    // Type 0 Shift, 1 Control, 2 Option, 3 Command, anything else none.
    static std::int64_t modifierFlagWithPlatformType(std::int64_t type);
    static bool isModifierPressedWithKeyCommand(const KeyCommand& command) { return command.modifierFlags != 0; }
    void clearModifierFlags();
    const std::map<QString, int>& toolKeyMap() const { return toolKeyMap_; }

    // Negates a boolean property of the active image.
    static void menuActionWithImagePropertyBoolKey(const QString& key);

private:
    static std::map<QString, int> createKeyboardToolKeyMap();
    static std::shared_ptr<KivTool> activeTool();
    // The tool last chosen in the pack (the tool bar's memory), else its first.
    static std::shared_ptr<KivToolInterface> currentToolInPack(qint64 pack);
    static bool gestureInProgress();
    // The list offered while `tool` is the one considered.
    std::vector<KeyCommand> keyCommandsForTool(const std::shared_ptr<KivTool>& tool) const;
    static void cleanActiveImageDisplay();
    static void sendFlagsToCanvas(std::int64_t flags);

    bool keyDown_ = false;
    bool keyRepeated_ = false;
    std::map<QString, int> toolKeyMap_;
    std::int64_t activeModifierFlag_ = 0;
    bool performingAuxEvent_ = false;
    bool releaseDuringGesture_ = false;
    // Weak: the shared manager lives until exit, after the tool registry.
    std::weak_ptr<KivToolInterface> auxPreviousTool_;
};
