#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class MVMenuItem;

// The keyboard shortcuts the menus show beside their items, with Ctrl where
// a Mac keyboard has Command: the program's menu shortcuts and the desktop's
// own (Open, Save As, Quit, Copy Merged, Clear, Ctrl+Y for Redo). Zoom To Fit
// and 100% show none: the canvas view holds Ctrl+0 and Ctrl+1 itself, and a
// second shortcut of the same keys would leave both unused. An item
// is matched by its title and, where a title occurs in several menus, by the
// title of the submenu item that holds it.
class MVMenuKeyEquivalents {
public:
    MVMenuKeyEquivalents() = delete;

    // The item's shortcuts, the first being the one shown; none for most items.
    static QList<QKeySequence> shortcutsForItem(const MVMenuItem& item);
};
