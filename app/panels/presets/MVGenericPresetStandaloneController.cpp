/*
 * Assembles a library browser, shows it as an application panel when asked, and imports files into
 * its container. A click in the grid arrives at `didTapPresetItem` and goes on to the pick handler
 * or the delegate. The grid, the groups button, the drop handling and the import all work on the
 * container given to `setPresetContainer`. An import passes from the file chooser through a
 * readability check and a progress alert to the container, whose completion takes the alert down.
 * Guarded pointers along that path allow the browser or the application controller to disappear
 * while it is under way.
 */
#include "app/panels/presets/MVGenericPresetStandaloneController.h"

#include "app/controls/MVControlStyle.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivGradientsPresetContainer.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

MVGenericPresetStandaloneController::MVGenericPresetStandaloneController(QWidget* parent)
    : MVDragAndDropViewController(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MVControlStyle::white(0.2));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    groupsButton_ = new MVPresetGroupsPopUpButton(this);
    groupsButton_->setDelegate(this);
    groupOptionsButton_ = new QToolButton(this);
    groupOptionsButton_->setObjectName(QStringLiteral("groupOptionsButton"));
    groupOptionsButton_->setText(QStringLiteral("\u2026"));
    groupOptionsButton_->setToolTip(QStringLiteral("Group options"));
    QObject::connect(groupOptionsButton_, &QToolButton::clicked, this,
                     [this] { groupOptionsTapped(groupOptionsButton_); });
    actionButton_ = new QToolButton(this);
    actionButton_->setObjectName(QStringLiteral("actionButton"));
    actionButton_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    actionButton_->setToolTip(QStringLiteral("Save or import"));
    QObject::connect(actionButton_, &QToolButton::clicked, this, [this] { importExportAction(); });
    bar->addWidget(groupsButton_);
    bar->addWidget(groupOptionsButton_);
    bar->addStretch();
    bar->addWidget(actionButton_);
    layout->addLayout(bar);
    viewer_ = new MVGenericPresetViewerController(this);
    viewer_->setDelegate(this);
    layout->addWidget(viewer_, 1);
    // The drag sources come from `draggableViewsArray`, which dereferences `viewer_`, so this call
    // has to stay after the viewer is created.
    watchDraggableViews();
}

MVGenericPresetStandaloneController::~MVGenericPresetStandaloneController() {
    // The chooser is parented to the window rather than to this browser, so it would otherwise
    // stay open after the browser is gone. If it has already closed and deleted itself, the
    // guarded pointer is null.
    if (fileDialog_) fileDialog_->deleteLater();
}

void MVGenericPresetStandaloneController::setPresetContainer(const std::shared_ptr<KivPresetContainer>& container) {
    // All three must refer to the same container: drops and imports use `container_`, while the
    // user sees what the viewer and the groups button were given.
    container_ = container;
    viewer_->setPresetContainer(container);
    groupsButton_->setContainer(container);
}

int MVGenericPresetStandaloneController::viewMode() const { return viewer_->viewMode(); }
void MVGenericPresetStandaloneController::setViewMode(int mode) { viewer_->setViewMode(mode); }
void MVGenericPresetStandaloneController::setCellBackgroundColor(const QColor& color) {
    viewer_->setCellBackgroundColor(color);
}
void MVGenericPresetStandaloneController::setContentInset(const QMargins& inset) {
    viewer_->setContentsMargins(inset);
}

void MVGenericPresetStandaloneController::didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    // A set handler takes the click entirely; the delegate isn't called as well.
    if (pick_) return pick_(item);
    if (delegate_) delegate_->didTapPresetItem(item);
}

namespace {

QPointer<MVGenericPresetStandaloneController>& libraryBrowser() {
    // The guarded pointer resets itself when the browser is deleted by whoever owns it, so callers
    // see null instead of a stale address.
    static QPointer<MVGenericPresetStandaloneController> browser;
    return browser;
}

}  // namespace

MVGenericPresetStandaloneController* MVGenericPresetStandaloneController::presentedLibrary() { return libraryBrowser(); }

MVGenericPresetStandaloneController* MVGenericPresetStandaloneController::presentLibrary(
    const std::shared_ptr<KivPresetContainer>& container, QWidget* sourceView, PickHandler pick) {
    MVAppController* app = MVAppController::sharedInstance();
    // Null therefore has two meanings for the caller: nothing could be shown, or the library that
    // was open has just been closed by the test below.
    if (!app || !container) return nullptr;
    QPointer<MVGenericPresetStandaloneController>& shown = libraryBrowser();
    if (shown && shown->presetContainer() == container && app->dismissControllerIfVisible(shown)) return nullptr;
    // Reached for a different library, and also for the same one when the dismissal reports false.
    // Deleting null is harmless when there was no browser, and `shown` becomes null by itself
    // until the new browser is stored.
    delete shown.data();
    auto* browser = new MVGenericPresetStandaloneController;
    browser->setObjectName(QStringLiteral("presetLibrary"));
    browser->setPresetContainer(container);
    browser->setViewMode(int(container->preferredViewMode()));
    browser->setPickHandler(std::move(pick));
    browser->resize(LibraryWidth, LibraryHeight);
    shown = browser;
    app->presentPanel(browser, sourceView);
    return browser;
}

void MVGenericPresetStandaloneController::giveItemToActiveTool(const std::shared_ptr<KivPresetItem>& item) {
    if (!item) return;
    const auto manager = KivPresetManager::sharedInstance();
    // A pattern is tried only with the patterns library and a gradient only with the gradients
    // library. If that library is of another type or its setter returns false, control falls out
    // of the chain to the selection below, as it does for other kinds of item.
    if (const auto pattern = std::dynamic_pointer_cast<KivPatternPresetItem>(item)) {
        if (const auto patterns = std::dynamic_pointer_cast<KivPatternsPresetContainer>(manager->patternsContainer()))
            if (patterns->setPatternInCurrentTool(pattern)) return;
    } else if (const auto gradient = std::dynamic_pointer_cast<KivGradientPresetItem>(item)) {
        if (const auto gradients = std::dynamic_pointer_cast<KivGradientsPresetContainer>(manager->gradientsContainer()))
            if (gradients->setGradientInCurrentTool(gradient)) return;
    }
    // No tool takes it: the click still marks it in its group.
    if (const auto browser = libraryBrowser())
        if (const auto container = browser->presetContainer())
            if (const auto group = container->currentGroup()) group->selectItem(item);
}

std::vector<MVDroppable*> MVGenericPresetStandaloneController::droppableViewsArray() const {
    // The same collection view is both drop target and drag source, which is what makes
    // rearranging within the grid possible.
    return {viewer_->collectionView()};
}

std::vector<MVDraggable*> MVGenericPresetStandaloneController::draggableViewsArray() const {
    return {viewer_->collectionView()};
}

QMenu* MVGenericPresetStandaloneController::importExportAction() {
    auto* sheet = new QMenu(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Without a container the group is null too, so the sheet offers just "Cancel". The entries
    // reflect the state at opening and aren't refreshed while the sheet is up.
    const auto group = container_ ? container_->currentGroup() : nullptr;
    if (group && group->canSave()) sheet->addAction(QStringLiteral("Save"), this, [this] { save(); });
    if (container_) sheet->addAction(QStringLiteral("Import"), this, [this] { import(); });
    sheet->addSeparator();
    sheet->addAction(QStringLiteral("Cancel"), sheet, &QMenu::close);
    sheet->popup(actionButton_->mapToGlobal(QPoint(0, actionButton_->height())));
    return sheet;
}

QFileDialog* MVGenericPresetStandaloneController::import() {
    importAndAppend_ = false;
    if (!container_) return nullptr;
    // Replaces a chooser that is still open, so repeated commands don't pile up dialogs.
    if (fileDialog_) fileDialog_->deleteLater();
    auto* dialog = new QFileDialog(window(), container_->importLabel());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Extensions "png" and "jpg" in a library named "Images" give the filter "Images (*.png
    // *.jpg)". When the container returns no list, no filter is set.
    if (const auto extensions = container_->importDocumentFileExtensions()) {
        QStringList patterns;
        for (const QString& extension : *extensions) patterns << QStringLiteral("*.") + extension;
        dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(container_->name(), patterns.join(QLatin1Char(' '))));
    }
    const QPointer<MVGenericPresetStandaloneController> self = this;
    QObject::connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self) self->importFileAtURL(QUrl::fromLocalFile(path));
    });
    fileDialog_ = dialog;
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    return dialog;
}

void MVGenericPresetStandaloneController::importFileAtURL(const QUrl& url) {
    MVAppController* app = MVAppController::sharedInstance();
    // A URL that isn't a local file yields an empty path, which fails the test below and is
    // reported like an unreadable file.
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile() || !file.isReadable()) {
        if (app) app->showInfoAlertWithTitle(QStringLiteral("File cannot be read"), file.fileName());
        return;
    }
    const QPointer<MVGenericPresetStandaloneController> self = this;
    const QPointer<MVAppController> shell = app;
    // The alert is already up when this runs under the application controller, so each way out has
    // to hide it, including the one where the browser has been deleted meanwhile.
    const auto run = [self, shell, url] {
        if (!self) {
            if (shell) shell->hideProgressAlert();
            return;
        }
        // Captures only the shell and not the browser, so the alert is still hidden if the browser
        // is deleted during the import. An empty result, meaning the file name was refused, is not
        // reported as a failure.
        self->doImportAtURL(url, [shell](const std::optional<Error>& result) {
            if (result && result->isValid()) KivPresetContainer::reportFailure(QStringLiteral("Importing"), *result);
            if (shell) shell->hideProgressAlert();
        });
    };
    // With no application controller there is no alert to show, so the import starts directly.
    if (!app) {
        run();
        return;
    }
    // The work is handed over as the alert's last argument instead of being called here, so it is
    // the alert that starts it.
    app->showProgressAlertWithTitle(QStringLiteral("Importing \"%1\"...").arg(file.fileName()), QString(),
                                    KivProgressAlertKind::Activity, {}, run);
}

void MVGenericPresetStandaloneController::doImportAtURL(const QUrl& url, ImportCompletion completion) {
    // A refused name still calls the completion; skipping it would leave the caller's progress
    // alert up.
    if (!container_ || !container_->canImportFileNamed(QFileInfo(url.toLocalFile()).fileName())) {
        if (completion) completion(std::nullopt);
        return;
    }
    // The completion is captured by value, so it remains valid even if the container calls back
    // after this method has returned.
    container_->importWithURL(url, importAndAppend_, [completion](const Error& error) {
        if (completion) completion(error);
    });
}
