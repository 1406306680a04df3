/*
 * Looks up an item's keyboard shortcuts in a constant table, by a linear search that compares the
 * item's title and, for some rows, the title of its direct parent. The first row that fits
 * supplies the result, so a row bound to a parent has to stand before an unbound row of the same
 * title. Titles are compared in full and case-sensitively: an item renamed without changing its
 * row here loses its shortcut.
 */
#include "app/menus/MVMenuKeyEquivalents.h"

#include "app/menus/MVMenuItem.h"

#include <array>

namespace {

struct Entry {
    const char* title;
    const char* parent;  // the holding submenu item's title; null for anywhere
    QKeyCombination key;
    // Qt::Key_unknown stands for no second shortcut, so rows that leave this out yield a single
    // key sequence.
    QKeyCombination alternative = QKeyCombination(Qt::Key_unknown);
};

constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

const std::array Entries{
    Entry{"Preferences", nullptr, Ctrl | Qt::Key_Comma},
    Entry{"New Empty...", nullptr, Ctrl | Qt::Key_N},
    Entry{"Open...", nullptr, Ctrl | Qt::Key_O},
    Entry{"Save", nullptr, Ctrl | Qt::Key_S},
    Entry{"Save As...", nullptr, CtrlShift | Qt::Key_S},
    Entry{"Close", nullptr, Ctrl | Qt::Key_W},
    Entry{"Print...", nullptr, Ctrl | Qt::Key_P},
    Entry{"Quit", nullptr, Ctrl | Qt::Key_Q},
    Entry{"Undo", nullptr, Ctrl | Qt::Key_Z},
    Entry{"Redo", nullptr, CtrlShift | Qt::Key_Z, Ctrl | Qt::Key_Y},
    Entry{"Cut", nullptr, Ctrl | Qt::Key_X},
    Entry{"Copy", "Edit", Ctrl | Qt::Key_C},
    Entry{"Copy Merged", nullptr, CtrlShift | Qt::Key_C},
    Entry{"Paste", "Edit", Ctrl | Qt::Key_V},
    Entry{"Clear", nullptr, QKeyCombination(Qt::Key_Delete)},
    Entry{"Transform...", nullptr, Ctrl | Qt::Key_T},
    Entry{"Duplicate", nullptr, Ctrl | Qt::Key_J},
    Entry{"Group", nullptr, Ctrl | Qt::Key_G},
    Entry{"Ungroup", nullptr, CtrlShift | Qt::Key_G},
    Entry{"Hide", nullptr, CtrlShift | Qt::Key_Comma},
    Entry{"All", "Select", Ctrl | Qt::Key_A},
    Entry{"Deselect", nullptr, Ctrl | Qt::Key_D},
    Entry{"Reselect", nullptr, CtrlShift | Qt::Key_D},
    Entry{"Invert", "Select", CtrlShift | Qt::Key_I},
    Entry{"Apply Last Filter", nullptr, CtrlShift | Qt::Key_F},
    Entry{"Elastify...", nullptr, CtrlShift | Qt::Key_X},
    Entry{"Show Rulers", nullptr, Ctrl | Qt::Key_R},
    Entry{"Show Helpers", nullptr, CtrlShift | Qt::Key_H},
    Entry{"Show Guides", nullptr, Ctrl | Qt::Key_Semicolon},
    Entry{"Show Grid", nullptr, Ctrl | Qt::Key_Apostrophe},
    // The desktop's key for full screen.
    Entry{"Fullscreen", "View", QKeyCombination(Qt::Key_F11)},
    Entry{"Quick Mask", nullptr, QKeyCombination(Qt::Key_Q)},
};

}  // namespace

QList<QKeySequence> MVMenuKeyEquivalents::shortcutsForItem(const MVMenuItem& item) {
    if (item.isSeparator()) return {};
    const std::shared_ptr<MVMenuItem> parent = item.parentItem();
    for (const Entry& entry : Entries) {
        if (item.title() != QLatin1String(entry.title)) continue;
        // Only the direct parent counts, and an item without one can't match a bound row. "Invert"
        // directly under "Select" gets Ctrl+Shift+I; under another parent the search runs on,
        // finds no other row of that title and ends with an empty list.
        if (entry.parent && (!parent || parent->title() != QLatin1String(entry.parent))) continue;
        QList<QKeySequence> keys{QKeySequence(entry.key)};
        // Appended after the main key: "Redo" gives Ctrl+Shift+Z, then Ctrl+Y.
        if (entry.alternative.key() != Qt::Key_unknown) keys.append(QKeySequence(entry.alternative));
        return keys;
    }
    return {};
}
