/*
 * Makes a one-row table exactly as tall as its row, and colours the row's background whenever its
 * cell is asked for.
 */
#include "app/panels/layers/MVLayerSettingsPage.h"

#include "app/controls/MVTableViewCell.h"

MVLayerSettingsPage::MVLayerSettingsPage(QWidget* parent) : MVTableViewController(parent) {}

void MVLayerSettingsPage::setRow(MVTableViewCell* cell) {
    // addSection() returns the new section's number, so each call adds another section; call it
    // once per page.
    addRow(addSection(), cell);
    reloadData();
    setFixedHeight(static_cast<int>(cell->cellHeight()));
}

MVTableViewCell* MVLayerSettingsPage::tableCellForRowAtIndexPath(int section, int row) {
    MVTableViewCell* cell = MVTableViewController::tableCellForRowAtIndexPath(section, row);
    if (cell) {
        cell->setAutoFillBackground(true);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(0.25f, 0.25f, 0.25f));
        cell->setPalette(palette);
    }
    return cell;
}
