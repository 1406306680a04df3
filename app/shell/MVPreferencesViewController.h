#pragma once

#include "app/shell/MVFormSheet.h"

#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

// The preferences: a non-modal dialog holding a table of sections of switch
// and number rows, each bound to one setting. A row writes its setting at
// once on every change; the rows push what the running program must follow
// (see the row classes). Every control shows the current setting each time
// the dialog is shown.
//
// Section 7, pen pressure, is shown only while a pen reporting pressure is
// connected (the desktop's stand-in for force sensing). Section 8, storage,
// holds the cloud storage rows (the switch, then the synced folder), made by
// the maker their owner installs; without a maker there is no such section.
class MVPreferencesViewController : public MVFormSheet {
public:
    static constexpr int PressureSection = 7;
    static constexpr int StorageSection = 8;

    explicit MVPreferencesViewController(QWidget* parent = nullptr);

    // Opens the preferences over `parent`, or brings the one open there to the front.
    static MVPreferencesViewController* present(QWidget* parent);

    // Lays the table out again: hidden sections go and every row shows its setting.
    void reloadData();
    // The sections left out now.
    std::vector<int> hiddenSections() const;
    bool isSectionHidden(int section) const;

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The row at the index path, or null.
    QWidget* cellForRowAtIndexPath(int section, int row) const;
    QWidget* sectionView(int section) const;

    // Whether a pen with pressure is connected; the devices Qt lists by default.
    static void setPressurePenDetector(std::function<bool()> detector);
    static bool pressurePenAvailable();
    // Makes the storage section's rows; an empty maker removes the section.
    static void setStorageCellsMaker(std::function<std::vector<QWidget*>()> maker);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Section {
        QWidget* view = nullptr;
        std::vector<QWidget*> cells;
    };
    int addSection(const QString& title, const QString& footer = {});
    void addRow(int section, QWidget* cell);
    void buildRows();

    QVBoxLayout* tableLayout_ = nullptr;
    std::vector<Section> sections_;
};
