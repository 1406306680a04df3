/*
 * Lays out sections of cells in a scroll area and runs the preset sheets for adding, overwriting,
 * importing and exporting. layoutTable() asks the data source methods for titles, cells and
 * heights, stacks the results from the top, and gives each placed cell a tap handler that leads to
 * didSelectRowAtIndexPath(). The sheets act on the container from presetContainer(). Import runs
 * from a file picker through a progress alert to the container; export saves the group, copies its
 * file to an outbox and offers that copy in a save dialog. Pickers and menus do not block, so
 * later steps run from callbacks.
 */
#include "app/controls/MVTableViewController.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVNavigationController.h"
#include "app/controls/MVTableViewCell.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/MVActionProtocol.h"
#include "engine/properties/MVControlProtocol.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/Error.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

namespace {

// The height of a header that carries a title, and of a row that gives none.
constexpr double TitledHeaderHeight = 38;
constexpr double DefaultRowHeight = 44;

QString demangledClassName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // If demangling fails, the raw type name is used instead.
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    // __cxa_demangle allocates its result with malloc, so it must be released with free; a null
    // result is harmless here.
    std::free(demangled);
    return name;
}

void showAlert(const QString& title, const QString& description) {
    // Without an application controller the message goes to the log, so a failure still leaves a
    // trace.
    if (MVAppController* app = MVAppController::sharedInstance()) app->showInfoAlertWithTitle(title, description);
    else qWarning().noquote() << title << description;
}

}  // namespace

MVTableViewController::MVTableViewController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutTable() sets the size of the content itself, so the scroll area must not stretch it.
    scrollArea_->setWidgetResizable(false);
    QPalette palette = scrollArea_->palette();
    palette.setColor(QPalette::Window, MVControlStyle::white(0.25));
    scrollArea_->setPalette(palette);
    scrollArea_->setBackgroundRole(QPalette::Window);
    scrollArea_->setAutoFillBackground(true);
    content_ = new QWidget;
    content_->setPalette(palette);
    content_->setAutoFillBackground(true);
    // The scroll area takes ownership of the content widget, which is why it is created without a
    // parent.
    scrollArea_->setWidget(content_);
    // The rows are as wide as the viewport, whose width also changes when the vertical scroll bar
    // comes or goes, so the viewport's resizes are watched and not this widget's.
    scrollArea_->viewport()->installEventFilter(this);
    layout->addWidget(scrollArea_);
}

MVTableViewController::~MVTableViewController() = default;

// Static content -------------------------------------------------------------------------------

int MVTableViewController::addSection(const QString& title) {
    // The title label stays null until a layout needs it. The returned index is the section's
    // position and is what addRow() expects.
    sections_.push_back({title, {}, nullptr});
    return static_cast<int>(sections_.size()) - 1;
}

void MVTableViewController::addRow(int section, MVTableViewCell* cell) {
    // A null cell or an unknown section is ignored, and the cell's parent is then left as it was.
    if (!cell || section < 0 || section >= static_cast<int>(sections_.size())) return;
    // The content widget becomes the Qt parent and so owns the cell; it stays hidden until a
    // layout places it.
    cell->setParent(content_);
    cell->hide();
    sections_[section].cells.push_back(cell);
}

MVTableViewCell* MVTableViewController::staticCell(int section, int row) const {
    // Returns null for an index outside the static content, which callers treat as no row.
    if (section < 0 || section >= static_cast<int>(sections_.size())) return nullptr;
    const auto& cells = sections_[section].cells;
    return row >= 0 && row < static_cast<int>(cells.size()) ? cells[row] : nullptr;
}

void MVTableViewController::reloadData() { layoutTable(); }

// Data source ------------------------------------------------------------------------------------

bool MVTableViewController::isSectionHidden(int section) const {
    const std::vector<int> hidden = hiddenSections();
    return std::find(hidden.begin(), hidden.end(), section) != hidden.end();
}

int MVTableViewController::numberOfSections() const { return static_cast<int>(sections_.size()); }

int MVTableViewController::numberOfRowsInSection(int section) const {
    // A hidden section reports no rows but keeps its cells and its index, so the numbers of the
    // sections after it do not shift.
    if (isSectionHidden(section) || section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return static_cast<int>(sections_[section].cells.size());
}

KivBindingView* MVTableViewController::cellForRowAtIndexPath(int section, int row) {
    return tableCellForRowAtIndexPath(section, row);
}

MVTableViewCell* MVTableViewController::tableCellForRowAtIndexPath(int section, int row) {
    MVTableViewCell* cell = staticCell(section, row);
    // Fetching a cell also records its height, which heightForRowAtIndexPath() reads afterwards.
    if (cell) storeCellHeight(cell->cellHeight(), section, row);
    return cell;
}

QString MVTableViewController::titleForHeaderInSection(int section) const {
    if (isSectionHidden(section) || section < 0 || section >= static_cast<int>(sections_.size())) return {};
    return sections_[section].title;
}

double MVTableViewController::heightForHeaderInSection(int section) const {
    // A hidden section still adds 0.1 for its header and 0.1 for its footer; this is small enough
    // to vanish in rounding, as 100 becomes 100.2 and is placed at 100.
    if (isSectionHidden(section)) return 0.1;
    if (!titleForHeaderInSection(section).isEmpty()) return TitledHeaderHeight;
    // Untitled sections are set apart by a gap of 5, except the first, which starts practically at
    // the top.
    return section == 0 ? 0.1 : 5;
}

double MVTableViewController::heightForFooterInSection(int section) const {
    if (isSectionHidden(section)) return 0.1;
    return section == numberOfSections() - 1 ? 0.1 : 5;
}

double MVTableViewController::heightForRowAtIndexPath(int section, int row) const {
    const auto found = cellHeights_.find(keyFromIndexPath(section, row));
    // A row whose cell has not been fetched yet gets the default height. Stored heights pass
    // through float precision.
    return found != cellHeights_.end() ? static_cast<double>(static_cast<float>(found->second)) : DefaultRowHeight;
}

void MVTableViewController::didSelectRowAtIndexPath(int section, int row) {
    MVTableViewCell* cell = tableCellForRowAtIndexPath(section, row);
    // The cell takes clicks even when disabled, so the enabled check has to be made here.
    if (!cell || !cell->enabled()) return;
    // Only cells that are controls or actions open something; a tap on a plain cell does nothing.
    if (dynamic_cast<MVControlProtocol*>(cell) || dynamic_cast<MVActionProtocol*>(cell))
        cell->selectionAction(navigationController());
}

std::shared_ptr<KivPresetContainer> MVTableViewController::presetContainer() const {
    // A table that uses the preset actions has to supply its own container. The message names the
    // runtime class, which shows which table lacks one.
    throw std::logic_error(
        QStringLiteral("presetContainer in %1").arg(demangledClassName(typeid(*this))).toStdString());
}

// Heights ----------------------------------------------------------------------------------------

void MVTableViewController::storeCellHeight(double height, int section, int row) {
    // try_emplace keeps the first height stored for an index path; a later, different height for
    // the same path does not replace it.
    cellHeights_.try_emplace(keyFromIndexPath(section, row), height);
}

QString MVTableViewController::keyFromIndexPath(int section, int row) {
    // The separator keeps pairs apart: section 1, row 11 gives "1-11" and section 11, row 1 gives
    // "11-1".
    return QStringLiteral("%1-%2").arg(section).arg(row);
}

MVNavigationController* MVTableViewController::navigationController() const {
    // Searches upward from the parent and returns the nearest enclosing navigation controller, or
    // null if the table is not inside one.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto* navigation = dynamic_cast<MVNavigationController*>(widget)) return navigation;
    return nullptr;
}

int MVTableViewController::contentHeight() const { return content_->height(); }

// Layout ------------------------------------------------------------------------------------------

void MVTableViewController::layoutTable() {
    // Only the cells that leave the table are hidden: hiding one that stays
    // would take the focus from a field being edited in it.
    std::vector<QPointer<MVTableViewCell>> shownBefore;
    // Leaves shownCells_ empty to be filled again below, while the old list tells at the end which
    // cells have dropped out.
    shownBefore.swap(shownCells_);
    const int width = scrollArea_->viewport()->width();
    // The position is summed in fractions and rounded for each placement, so rounding errors do
    // not add up down the table.
    double y = 0;
    for (int section = 0; section < numberOfSections(); ++section) {
        const double header = heightForHeaderInSection(section);
        const QString title = titleForHeaderInSection(section);
        // The data source may report more sections than the static list holds, so the index is
        // checked before the stored label is used.
        QLabel* titleLabel = section < static_cast<int>(sections_.size()) ? sections_[section].titleLabel : nullptr;
        if (!title.isEmpty()) {
            if (!titleLabel) {
                titleLabel = new QLabel(content_);
                titleLabel->setFont(MVControlStyle::lightFont(13));
                QPalette palette = titleLabel->palette();
                palette.setColor(QPalette::WindowText, MVControlStyle::white(0.6));
                titleLabel->setPalette(palette);
                // Keeping the label lets the next layout reuse it, or hide it once the title is
                // empty.
                if (section < static_cast<int>(sections_.size())) sections_[section].titleLabel = titleLabel;
            }
            titleLabel->setText(title.toUpper());
            titleLabel->setGeometry(16, qRound(y), width - 32, qRound(header));
            titleLabel->show();
        } else if (titleLabel) {
            titleLabel->hide();
        }
        y += header;
        for (int row = 0; row < numberOfRowsInSection(section); ++row) {
            MVTableViewCell* cell = tableCellForRowAtIndexPath(section, row);
            if (!cell) continue;
            // Must follow the fetch of the cell above, because that is what stores the height.
            const double height = heightForRowAtIndexPath(section, row);
            if (cell->parentWidget() != content_) cell->setParent(content_);
            cell->setGeometry(0, qRound(y), width, qRound(height));
            // The handler holds the row's position, so it is set anew on each layout; a cell that
            // has moved then reports its new place.
            cell->setTapHandler([this, section, row] { didSelectRowAtIndexPath(section, row); });
            cell->show();
            shownCells_.emplace_back(cell);
            y += height;
        }
        y += heightForFooterInSection(section);
    }
    // The list holds QPointers, so cells deleted since the last layout read as null and are
    // skipped.
    for (const QPointer<MVTableViewCell>& cell : shownBefore)
        if (cell && std::find(shownCells_.begin(), shownCells_.end(), cell) == shownCells_.end()) cell->hide();
    // The height sets the scroll range: one untitled section with two rows of 44 gives 0.1 + 88 +
    // 0.1 = 88.2, so 88.
    content_->resize(width, qRound(y));
}

bool MVTableViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize) layoutTable();
    // The resize is only observed and still has to reach the viewport.
    return QWidget::eventFilter(watched, event);
}

// Sheets ----------------------------------------------------------------------------------------------

QMenu* MVTableViewController::popSheet(QWidget* anchor, const std::function<void(QMenu&)>& fill) {
    // At most one sheet is open at a time; the earlier one closes before its successor is filled.
    if (sheet_) sheet_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu);
    // Needs no handler, since choosing any entry closes the menu.
    menu->addAction(QStringLiteral("Cancel"));
    sheet_ = menu;
    // popup() returns at once, so the chosen action runs after this method has ended. Without an
    // anchor the menu opens at the mouse pointer.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
    return menu;
}


void MVTableViewController::addAction(QWidget* anchor) {
    const auto container = presetContainer();
    if (!container) return;
    popSheet(anchor, [this, container](QMenu& menu) {
        menu.addAction(QStringLiteral("Add New %1").arg(container->itemName()), this, [this] { addCurrent(); });
        // The overwrite entry appears only when the container says that its selection can be
        // replaced.
        if (container->canOverwriteSelected())
            menu.addAction(QStringLiteral("Overwrite Selected %1").arg(container->itemName()), this,
                           [this] { overwriteSelected(); });
    });
}

void MVTableViewController::importExportAction(QWidget* anchor) {
    const auto container = presetContainer();
    if (!container) return;
    popSheet(anchor, [this, container](QMenu& menu) {
        menu.addAction(container->importLabel(), this, [this] { import(false); });
        menu.addAction(QStringLiteral("Import and Append"), this, [this] { import(true); });
        menu.addAction(QStringLiteral("Export Group"), this, [this] { exportGroup(); });
        const auto group = container->currentGroup();
        if (group && group->isAnyItemSelectedForActiveTool())
            menu.addAction(QStringLiteral("Export Selected Item"), this, [this] { exportSelectedItem(); });
        // Entries added here come after the standard ones and before Cancel.
        addActionToSheet(menu);
    });
}

void MVTableViewController::addCurrent() {
    const auto container = presetContainer();
    if (!container) return;
    if (const auto edited = editedPresetItem()) {
        // A copy, so that the item under edit stays apart from the stored preset.
        if (const auto group = container->currentGroup()) group->addItemAfterSelectedItem(edited->copyItem());
    } else {
        // With no item under edit, the container itself supplies the current state to add.
        container->addCurrentAfterSelectedItem();
    }
}

void MVTableViewController::overwriteSelected() {
    const auto container = presetContainer();
    if (!container) return;
    // The edited item is copied here too, so later edits do not reach into the stored preset.
    if (const auto edited = editedPresetItem()) container->overwriteSelectedWithItem(edited->copyItem());
    else container->overwriteSelected();
}

// Import ----------------------------------------------------------------------------------------------

void MVTableViewController::import(bool append) {
    const auto container = presetContainer();
    if (!container) return;
    // The picker answers later, so the choice between replacing and appending is kept in a member
    // until doImportAtURL() reads it.
    importAndAppend_ = append;
    if (documentPicker_) documentPicker_->close();
    auto* picker = new QFileDialog(window(), container->importLabel());
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setOption(QFileDialog::DontUseNativeDialog);
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    if (const auto extensions = container->importDocumentFileExtensions()) {
        QStringList patterns;
        for (const QString& extension : *extensions) patterns << QStringLiteral("*.%1").arg(extension);
        // For a container named Presets with extensions abc and xyz the filter reads "Presets
        // (*.abc *.xyz)". Without an extension list no filter is set.
        picker->setNameFilter(QStringLiteral("%1 (%2)").arg(container->name(), patterns.join(' ')));
    }
    QPointer<MVTableViewController> self = this;
    QObject::connect(picker, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self) self->documentPickerDidPickDocumentAtURL(QUrl::fromLocalFile(path));
    });
    documentPicker_ = picker;
    picker->show();
}

void MVTableViewController::documentPickerDidPickDocumentAtURL(const QUrl& url) {
    // Only an existing local file goes on; anything else ends here, before a progress alert is
    // shown.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
        showAlert(QStringLiteral("File cannot be downloaded"), QStringLiteral("Please try again later"));
        return;
    }
    const QString title = QStringLiteral("Importing \"%1\"...").arg(QFileInfo(url.toLocalFile()).fileName());
    QPointer<MVTableViewController> self = this;
    // Ends the import in every outcome. The progress alert is taken down before a failure is
    // shown, and a null or invalid error means there is nothing to report.
    const auto finish = [](const Error* error) {
        MVAppController* app = MVAppController::sharedInstance();
        if (app) app->hideProgressAlert();
        if (error && error->isValid())
            showAlert(QStringLiteral("Import Failed"), error->localizedDescription());
    };
    // May run later, when the table could already be gone, so it holds a guarded pointer instead
    // of a plain one.
    const auto run = [self, url, finish] {
        if (self) self->doImportAtURL(url, finish);
    };
    // The shell runs the completion once the alert is up, also when it has to wait for an earlier one.
    if (MVAppController* app = MVAppController::sharedInstance())
        app->showProgressAlertWithTitle(title, QString(), KivProgressAlertKind::Activity, nullptr, run);
    else
        run();
}

void MVTableViewController::doImportAtURL(const QUrl& url, std::function<void(const Error*)> completion) {
    const auto container = presetContainer();
    // A file name the container does not accept completes with a null error: the progress alert
    // closes and no message appears.
    if (!container || !container->canImportFileNamed(QFileInfo(url.toLocalFile()).fileName())) {
        // The completion has to run on this path as well, because it is what removes the progress
        // alert.
        if (completion) completion(nullptr);
        return;
    }
    container->importWithURL(url, importAndAppend_, [completion](const Error& error) {
        if (completion) completion(&error);
    });
}

// Export ----------------------------------------------------------------------------------------------

std::shared_ptr<KivPresetGroup> MVTableViewController::savedCurrentGroup() {
    // Saves before an export, so that the file copied afterwards holds the group's current state.
    // A failed save has already been reported when null is returned, so callers simply stop.
    const auto container = presetContainer();
    if (!container) return nullptr;
    Error error;
    if (!container->saveCurrentGroup(&error)) {
        showAlert(QStringLiteral("Cannot Export"), error.localizedDescription());
        return nullptr;
    }
    return container->currentGroup();
}

void MVTableViewController::exportGroup() {
    // The URL is the group's own stored file, so it must not be deleted after sharing.
    if (const auto group = savedCurrentGroup()) exportCurrentGroupWithURL(group->url(), false);
}

void MVTableViewController::exportSelectedItem() {
    const auto group = savedCurrentGroup();
    if (!group) return;
    Error error;
    const QUrl url = group->exportSelectedItemToTempURL(&error);
    // An empty URL means there is nothing to export; the user is told only if an error came with
    // it.
    if (url.isEmpty()) {
        if (error.isValid()) showAlert(QStringLiteral("Cannot Export"), error.localizedDescription());
        return;
    }
    // The source is a temporary file made for this export, so it is to be removed once the dialog
    // finishes.
    exportCurrentGroupWithURL(url, true);
}

void MVTableViewController::exportCurrentGroupWithURL(const QUrl& url, bool deleteSource) {
    const QString source = url.toLocalFile();
    const QString fileName = QFileInfo(source).fileName();
    const QString outbox = QDir(KivDirectoryUtility::outboxDirectory().toLocalFile()).filePath(fileName);
    // An earlier dialog goes first, and its outbox copy with it.
    if (shareSheet_) shareSheet_->close();
    // QFile::copy() refuses to overwrite, so a leftover of the same name would make the copy below
    // fail.
    QFile::remove(outbox);
    if (fileName.isEmpty() || !QFile::copy(source, outbox)) {
        showAlert(QStringLiteral("Cannot Export"),
                  QStringLiteral("\"%1\" could not be copied for sharing.").arg(fileName));
        return;
    }
    auto* sheet = new QFileDialog(window(), QStringLiteral("Export"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setOption(QFileDialog::DontUseNativeDialog);
    sheet->setAcceptMode(QFileDialog::AcceptSave);
    sheet->setFileMode(QFileDialog::AnyFile);
    sheet->selectFile(fileName);
    QObject::connect(sheet, &QFileDialog::fileSelected, sheet, [outbox](const QString& destination) {
        // If the user picks the outbox copy itself, going on would delete the very file that is
        // about to be copied.
        if (QFileInfo(destination) == QFileInfo(outbox)) return;
        // An existing destination has to go first, again because QFile::copy() does not replace
        // files.
        QFile::remove(destination);
        if (!QFile::copy(outbox, destination))
            showAlert(QStringLiteral("Cannot Export"),
                      QStringLiteral("\"%1\" could not be written.").arg(QFileInfo(destination).fileName()));
    });
    // finished is emitted for a cancelled dialog as well as for a save, so the outbox copy is
    // removed either way, and the source too when it was temporary.
    QObject::connect(sheet, &QFileDialog::finished, sheet, [outbox, source, deleteSource] {
        QFile::remove(outbox);
        if (deleteSource) QFile::remove(source);
    });
    shareSheet_ = sheet;
    sheet->show();
}
