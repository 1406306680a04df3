/*
 * Builds the preferences table once, when the dialog is constructed, and afterwards only refreshes
 * it. addSection appends a section and returns its index, and addRow uses that index to place
 * rows, so sections_ mirrors the order on screen and the indexes stay fixed while the dialog
 * lives. Showing the dialog runs reloadData, which decides which sections are visible and has the
 * rows read their settings again. The pen detector and the storage rows' maker are process-wide
 * functions shared by all dialogs. The maker is consulted during construction, so it has to be
 * installed before the dialog is created; the detector is consulted on each reload.
 */
#include "app/shell/MVPreferencesViewController.h"

#include "app/shell/MVPrefEyeDropperTextFieldBox.h"
#include "app/shell/MVPrefGenericTextFieldCell.h"
#include "app/shell/MVPrefGroupToolsSwitchCell.h"
#include "app/shell/MVPrefLayerThumbnailsSwitchCell.h"
#include "app/shell/MVPrefMVSettingsSwitchCell.h"
#include "app/shell/MVSettings.h"

#include <QInputDevice>
#include <QLabel>
#include <QPointer>
#include <QPointingDevice>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The static lives inside the function, so it is constructed on first use and can be set from code
// that runs before main. It is returned by reference because setPressurePenDetector assigns
// through it.
std::function<bool()>& pressurePenDetector() {
    static std::function<bool()> detector;
    return detector;
}

// Held the same way as the detector. Only buildRows reads it, so a new maker has no effect on a
// dialog that already exists.
std::function<std::vector<QWidget*>()>& storageCellsMaker() {
    static std::function<std::vector<QWidget*>()> maker;
    return maker;
}

// Used when no detector is installed. One matching device is enough; an empty device list gives
// false.
bool listedPenWithPressure() {
    for (const QInputDevice* device : QInputDevice::devices()) {
        // The type is tested before the capability because touch screens can report pressure too,
        // and they must not count as pens.
        if (device->type() != QInputDevice::DeviceType::Stylus && device->type() != QInputDevice::DeviceType::Airbrush)
            continue;
        if (device->capabilities().testFlag(QInputDevice::Capability::Pressure)) return true;
    }
    return false;
}

}  // namespace

// The order matters here: buildRows adds to tableLayout_, so the layout must exist first, and the
// stretch must come last to gather spare height below the final section.
MVPreferencesViewController::MVPreferencesViewController(QWidget* parent)
    : MVFormSheet(QStringLiteral("Preferences"), parent) {
    setObjectName(QStringLiteral("MVPreferencesViewController"));
    resize(540, 620);

    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("tableView"));
    scroller->setFrameShape(QFrame::NoFrame);
    // Lets the table follow the width of the view and change its height as reloadData hides or
    // shows sections.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* table = new QWidget;
    tableLayout_ = new QVBoxLayout(table);
    tableLayout_->setContentsMargins(0, 0, 0, 16);
    tableLayout_->setSpacing(0);
    // QScrollArea needs the widget's layout to be in place before this call, or the widget stays
    // invisible. The call also makes the scroll area the owner of the table, which was created
    // without a parent.
    scroller->setWidget(table);
    setContentView(scroller);

    buildRows();
    tableLayout_->addStretch();
}

// Keeps at most one current dialog for the whole process. The QPointer becomes null when the
// dialog is deleted, whether by closing or along with its parent, so the next call builds a new
// one.
MVPreferencesViewController* MVPreferencesViewController::present(QWidget* parent) {
    static QPointer<MVPreferencesViewController> shown;
    if (!shown || shown->parentWidget() != parent) {
        // The old dialog is deleted from the event loop, by which time the pointer already refers
        // to its replacement and is not cleared by the deletion.
        if (shown) shown->deleteLater();
        shown = new MVPreferencesViewController(parent);
        shown->setAttribute(Qt::WA_DeleteOnClose);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

// The order of the addSection calls sets the indexes: Documents is 0, Pen mode 6, Pen pressure 7
// and Storage 8. A section inserted earlier shifts those after it, so PressureSection and
// StorageSection must change with it.
void MVPreferencesViewController::buildRows() {
    const int documents = addSection(QStringLiteral("Documents"));
    addRow(documents, new MVPrefGenericTextFieldCell(QStringLiteral("Undo steps"), MVSettingUndoStepsKey, 1, 100));
    addRow(documents, new MVPrefGenericTextFieldCell(QStringLiteral("Autosave every (minutes)"),
                                                     MVSettingDocumentAutosavingPeriod, 1, 60));
    addRow(documents, new MVPrefMVSettingsSwitchCell(QStringLiteral("Record time-lapse"), MVSettingVideoRecordingKey));

    const int thumbnails = addSection(
        QStringLiteral("Layer thumbnails"),
        QStringLiteral("Square thumbnails give every layer the same square; clipped thumbnails leave out what lies "
                       "outside the document."));
    addRow(thumbnails, new MVPrefLayerThumbnailsSwitchCell(QStringLiteral("Square thumbnails"),
                                                           MVSettingSquareLayerThumbnailsKey));
    addRow(thumbnails, new MVPrefLayerThumbnailsSwitchCell(QStringLiteral("Clip to the document"),
                                                           MVSettingClipThumbnailsToDocBoundsKey));

    const int colours = addSection(QStringLiteral("Colours"));
    addRow(colours, new MVPrefMVSettingsSwitchCell(QStringLiteral("Separate eraser colour"),
                                                   MVSettingSeparatedEraserColorKey));
    addRow(colours, new MVPrefMVSettingsSwitchCell(QStringLiteral("Magnified eyedropper"),
                                                   MVSettingZoomedEyedropperKey));

    const int toolbars = addSection(QStringLiteral("Toolbars"));
    addRow(toolbars, new MVPrefGroupToolsSwitchCell(QStringLiteral("Group tools"), MVSettingGroupToolsKey));
    addRow(toolbars, new MVPrefMVSettingsSwitchCell(QStringLiteral("Show redo button"), MVSettingShowRedoKey));

    const int eyedropper = addSection(QStringLiteral("Eyedropper"));
    addRow(eyedropper, new MVPrefEyeDropperTextFieldBox(QStringLiteral("Hold delay (seconds)"),
                                                        MVSettingEyedropperDelayKey));

    const int canvas = addSection(QStringLiteral("Canvas"));
    addRow(canvas, new MVPrefMVSettingsSwitchCell(QStringLiteral("Rotate with two fingers"),
                                                  MVSettingMultitouchCanvasRotationKey));

    const int pen = addSection(QStringLiteral("Pen mode"));
    addRow(pen, new MVPrefMVSettingsSwitchCell(QStringLiteral("Undo with a two-finger tap"),
                                               MVSettingTwoFingerUndoInPencilModeAllowedKey));
    addRow(pen, new MVPrefMVSettingsSwitchCell(QStringLiteral("Zoom with two fingers"),
                                               MVSettingTwoFingerZoomInPencilModeAllowedKey));
    addRow(pen, new MVPrefEyeDropperTextFieldBox(QStringLiteral("Pen hold delay (seconds)"),
                                                 MVSettingEyedropperPencilDelayKey));

    const int pressure = addSection(QStringLiteral("Pen pressure"));
    // hiddenSections finds this section by its constant alone, so a mismatch would hide the wrong
    // one.
    Q_ASSERT(pressure == PressureSection);
    addRow(pressure, new MVPrefMVSettingsSwitchCell(QStringLiteral("Pressure from touch force"),
                                                    MVSetting3dTouchPressureKey));
    addRow(pressure, new MVPrefGenericTextFieldCell(QStringLiteral("Least pressure (%)"),
                                                    MVSettingPencilMinPressureKey, 0, 100));
    addRow(pressure, new MVPrefGenericTextFieldCell(QStringLiteral("Greatest pressure (%)"),
                                                    MVSettingPencilMaxPressureKey, 0, 100));

    if (storageCellsMaker()) {
        const int storage = addSection(QStringLiteral("Storage"),
                                       QStringLiteral("Cloud storage keeps your documents in the synced folder, "
                                                      "which your sync tool keeps in step with your other machines."));
        // The maker runs once per dialog and must return new widgets each time, since the layout
        // takes them over and they die with the dialog. Null entries are skipped.
        for (QWidget* cell : storageCellsMaker()())
            if (cell) addRow(storage, cell);
    }
}

void MVPreferencesViewController::setStorageCellsMaker(std::function<std::vector<QWidget*>()> maker) {
    storageCellsMaker() = std::move(maker);
}

int MVPreferencesViewController::addSection(const QString& title, const QString& footer) {
    auto* view = new QWidget;
    // The size is read before the push_back below, so the name carries the index this call
    // returns: the first section is "section0".
    view->setObjectName(QStringLiteral("section%1").arg(sections_.size()));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QLabel(title.toUpper(), view);
    header->setObjectName(QStringLiteral("header"));
    header->setContentsMargins(15, 20, 15, 6);
    header->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(header);
    if (!footer.isEmpty()) {
        // The footer takes the height its wrapped text needs.
        auto* note = new QLabel(footer, view);
        note->setObjectName(QStringLiteral("footer"));
        note->setWordWrap(true);
        note->setContentsMargins(15, 6, 15, 0);
        note->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(note);
    }
    // Gives the view its parent, the table, which owns it from here on.
    tableLayout_->addWidget(view);
    sections_.push_back({view, {}});
    return static_cast<int>(sections_.size()) - 1;
}

// Row positions count from the header at 0. With two rows present, the third is inserted at 3 and
// a footer moves from 3 to 4. The cell is recorded only after the insertion, because the position
// depends on the old count. An index that addSection did not return makes at() throw.
void MVPreferencesViewController::addRow(int section, QWidget* cell) {
    Section& target = sections_.at(static_cast<std::size_t>(section));
    auto* layout = static_cast<QVBoxLayout*>(target.view->layout());
    // Rows go between the header and the footer.
    layout->insertWidget(1 + static_cast<int>(target.cells.size()), cell);
    target.cells.push_back(cell);
}

// A bad section has 0 rows, which lets cellForRowAtIndexPath reject it with its row test alone.
// Hidden sections still report their rows.
int MVPreferencesViewController::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].cells.size());
}

QWidget* MVPreferencesViewController::cellForRowAtIndexPath(int section, int row) const {
    if (row < 0 || row >= numberOfRowsInSection(section)) return nullptr;
    return sections_[static_cast<std::size_t>(section)].cells[static_cast<std::size_t>(row)];
}

QWidget* MVPreferencesViewController::sectionView(int section) const {
    if (section < 0 || section >= numberOfSections()) return nullptr;
    return sections_[static_cast<std::size_t>(section)].view;
}

// An empty function brings back the search of Qt's device list.
void MVPreferencesViewController::setPressurePenDetector(std::function<bool()> detector) {
    pressurePenDetector() = std::move(detector);
}

// Nothing is cached, so a pen connected later is noticed at the next call.
bool MVPreferencesViewController::pressurePenAvailable() {
    return pressurePenDetector() ? pressurePenDetector()() : listedPenWithPressure();
}

std::vector<int> MVPreferencesViewController::hiddenSections() const {
    if (pressurePenAvailable()) return {};
    return {PressureSection};
}

bool MVPreferencesViewController::isSectionHidden(int section) const {
    const std::vector<int> hidden = hiddenSections();
    return std::find(hidden.begin(), hidden.end(), section) != hidden.end();
}

// The hidden list is fetched once, so the pen is looked for once and every section is judged by
// the same answer. Rows in hidden sections are refreshed as well.
void MVPreferencesViewController::reloadData() {
    const std::vector<int> hidden = hiddenSections();
    for (int section = 0; section < numberOfSections(); ++section) {
        const Section& shown = sections_[static_cast<std::size_t>(section)];
        shown.view->setVisible(std::find(hidden.begin(), hidden.end(), section) == hidden.end());
        for (QWidget* cell : shown.cells) {
            // Switch rows and number rows are separate class families, so each is tried in turn. A
            // storage row of another kind is left as it is.
            if (auto* switchRow = dynamic_cast<MVPrefSwitchCell*>(cell))
                switchRow->updateValue();
            else if (auto* numberRow = dynamic_cast<MVPrefTextFieldCell*>(cell))
                numberRow->updateValue();
        }
    }
}

void MVPreferencesViewController::showEvent(QShowEvent* event) {
    MVFormSheet::showEvent(event);
    reloadData();
}
