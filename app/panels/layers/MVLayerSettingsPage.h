#pragma once

#include "app/controls/MVTableViewController.h"

// A one-row page of the layers panel's settings bar: no header or footer
// space, and its row on the panel's dark grey (white 0.25).
class MVLayerSettingsPage : public MVTableViewController {
public:
    explicit MVLayerSettingsPage(QWidget* parent = nullptr);

    MVTableViewCell* tableCellForRowAtIndexPath(int section, int row) override;
    double heightForHeaderInSection(int) const override { return 0; }
    double heightForFooterInSection(int) const override { return 0; }

protected:
    // Puts the page's only row in its only section.
    void setRow(MVTableViewCell* cell);
};
