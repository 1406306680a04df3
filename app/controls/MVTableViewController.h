#pragma once

#include "engine/properties/KivBindingTableController.h"

#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Error;
class KivPresetContainer;
class KivPresetGroup;
class KivPresetItem;
class MVNavigationController;
class MVTableViewCell;
class QLabel;
class QScrollArea;

// The base of the table pages (editor pages, layer pages, settings): a static
// table of sections of row widgets in a scroll area, built by the page with
// `addSection` and `addRow`, which the property set's binder walks. It keeps
// the first height each row reported for the life of the page, lets a page
// hide whole sections from live state (`hiddenSections`, asked at every
// reload), spaces headers and footers by one rule, and hands a click on a row
// to the row's cell while that cell is enabled.
//
// Pages over a preset library also get its two sheets, menus popped at the
// button that opened them: add or overwrite, and import or export. Import goes
// through a file dialog and a progress alert; export copies the group's file
// into the outbox and offers a save dialog that copies it where the user
// chooses, removing the outbox copy when the dialog closes. A failed save,
// copy or write is reported in an alert. Dialogs are never run modally.
class MVTableViewController : public QWidget, public KivBindingTableController {
public:
    explicit MVTableViewController(QWidget* parent = nullptr);
    ~MVTableViewController() override;

    // Static content ---------------------------------------------------------------
    // Appends a section and answers its number.
    int addSection(const QString& title = {});
    // Appends the cell to the section and takes it.
    void addRow(int section, MVTableViewCell* cell);
    // The cell placed at the index path, or null.
    MVTableViewCell* staticCell(int section, int row) const;
    // Lays the table out again from the data source.
    void reloadData();

    // The data source and its hooks -------------------------------------------------
    int numberOfSections() const override;
    int numberOfRowsInSection(int section) const override;
    KivBindingView* cellForRowAtIndexPath(int section, int row) override;
    // The cell of the row; the base gives the static cell and records its height.
    virtual MVTableViewCell* tableCellForRowAtIndexPath(int section, int row);
    virtual QString titleForHeaderInSection(int section) const;
    virtual double heightForHeaderInSection(int section) const;
    virtual double heightForFooterInSection(int section) const;
    virtual double heightForRowAtIndexPath(int section, int row) const;
    // A click on the row: the enabled bound or action cell gets its selection action.
    virtual void didSelectRowAtIndexPath(int section, int row);
    // Sections shown without rows, title or spacing; none by default.
    virtual std::vector<int> hiddenSections() const { return {}; }
    bool isSectionHidden(int section) const;

    // The preset library of the page; pages with sheets override it. The base
    // throws std::logic_error("presetContainer in <class>").
    virtual std::shared_ptr<KivPresetContainer> presetContainer() const;
    // The item the page edits, or none (then the library adds or overwrites its own).
    virtual std::shared_ptr<KivPresetItem> editedPresetItem() const { return nullptr; }
    // Entries a page adds to the import and export sheet before "Cancel".
    virtual void addActionToSheet(QMenu& sheet) { (void)sheet; }
    virtual bool canAddOrOverwrite() const { return true; }

    // Row heights ------------------------------------------------------------------------
    // Stores the height under the row's key unless one is stored already.
    void storeCellHeight(double height, int section, int row);
    // "<section>-<row>".
    static QString keyFromIndexPath(int section, int row);
    const std::map<QString, double>& cellHeights() const { return cellHeights_; }

    // The navigation stack the page is on, or null.
    MVNavigationController* navigationController() const;
    QScrollArea* scrollArea() const { return scrollArea_; }
    // The height of the laid-out table.
    int contentHeight() const;

    // The sheets ----------------------------------------------------------------------------
    // Pop the sheet at the bottom left of `anchor` (at the pointer without one).
    void addAction(QWidget* anchor = nullptr);
    void importExportAction(QWidget* anchor = nullptr);
    // The sheet last popped, while it is open.
    QMenu* sheet() const { return sheet_; }
    void addCurrent();
    void overwriteSelected();
    // Opens the file dialog of an import that replaces (false) or appends.
    void import(bool append);
    bool importAndAppend() const { return importAndAppend_; }
    QFileDialog* documentPicker() const { return documentPicker_; }
    // The picked file: checked, then imported under a progress alert.
    void documentPickerDidPickDocumentAtURL(const QUrl& url);
    // Imports the file into the library; `completion` gets the import's error
    // (none when it went well) or, when the library refuses the file, null.
    void doImportAtURL(const QUrl& url, std::function<void(const Error*)> completion);
    // Shares the current group's file, or a file holding only the selected item.
    void exportGroup();
    void exportSelectedItem();
    // Copies the file into the outbox and offers to save it elsewhere; with
    // `deleteSource` the file itself goes too when the dialog closes.
    void exportCurrentGroupWithURL(const QUrl& url, bool deleteSource);
    QFileDialog* shareSheet() const { return shareSheet_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Section {
        QString title;
        std::vector<MVTableViewCell*> cells;
        QLabel* titleLabel = nullptr;
    };
    void layoutTable();
    QMenu* popSheet(QWidget* anchor, const std::function<void(QMenu&)>& fill);
    std::shared_ptr<KivPresetContainer> sheetContainer() const;
    // The page's current group once saved; null, after an alert, when the save failed.
    std::shared_ptr<KivPresetGroup> savedCurrentGroup();

    QScrollArea* scrollArea_ = nullptr;
    QWidget* content_ = nullptr;
    std::vector<Section> sections_;
    std::vector<QPointer<MVTableViewCell>> shownCells_;
    std::map<QString, double> cellHeights_;
    bool importAndAppend_ = false;
    QPointer<QMenu> sheet_;
    QPointer<QFileDialog> documentPicker_;
    QPointer<QFileDialog> shareSheet_;
};
