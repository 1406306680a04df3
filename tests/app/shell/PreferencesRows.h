#pragma once

#include "app/shell/MVPreferencesViewController.h"
#include "platform/UndoManager.h"

#include <QLineEdit>
#include <QTest>

namespace preferencesrows {

// The row of the preferences bound to the setting, as the class asked; null when there is none.
template <class Cell>
Cell* rowFor(const MVPreferencesViewController& preferences, const QString& settingsName) {
    for (int section = 0; section < preferences.numberOfSections(); ++section)
        for (int row = 0; row < preferences.numberOfRowsInSection(section); ++row)
            if (auto* cell = dynamic_cast<Cell*>(preferences.cellForRowAtIndexPath(section, row));
                cell && cell->settingsName() == settingsName)
                return cell;
    return nullptr;
}

// Types into the field as the user does: select all, delete, the keys, Return.
inline void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Adds that many steps to the history, one group each.
inline void addSteps(UndoManager& manager, int steps) {
    manager.setGroupsByEvent(false);
    for (int step = 0; step < steps; ++step) {
        manager.beginUndoGrouping();
        manager.registerUndo([] {});
        manager.endUndoGrouping();
    }
}

}  // namespace preferencesrows
