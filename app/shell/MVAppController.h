#pragma once

#include "app/canvas/MVInfoBarView.h"
#include "app/panels/brushpreview/MVBrushPreviewView.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/properties/KivRequests.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class KivImage3;
class MVCloudAlertPresenter;
class MVIntroductionViewController;
class KivPresetItem;
class MVDocumentInterface;
class MVDocumentOpenerInterface;
class MVImageObjectDelegate;
class Notification;
class QAction;
class QWidget;
class MainTimer;
class UndoManager;

// The main view controller: it lives for the whole process over the main
// view and serves the engine's requests (alerts, progress alerts, the info
// bar), chooses the document shown at start, carries out undo and redo and
// follows the active document.
//
// Alerts are non-modal dialogs: nothing here runs a nested event loop, and
// every completion handed in runs once.
class MVAppController : public QObject {
public:
    using Completion = std::function<void()>;

    explicit MVAppController(QWidget* mainView);
    ~MVAppController() override;

    // The one controller of the program; null before it is made and after it went.
    static MVAppController* sharedInstance();

    QWidget* view() const { return view_; }

    std::shared_ptr<MVDocumentOpenerInterface> documentOpener() const { return documentOpener_; }
    void setDocumentOpener(std::shared_ptr<MVDocumentOpenerInterface> opener) { documentOpener_ = std::move(opener); }
    // Shows a document's canvas in the main view; installed by the canvas side.
    void showDocument(const std::shared_ptr<MVDocumentInterface>& document);
    void setDocumentPresenter(std::function<void(const std::shared_ptr<MVDocumentInterface>&)> presenter) {
        documentPresenter_ = std::move(presenter);
    }
    // While a document's layers are read, the picture its package keeps of it
    // stands in for it on the canvas. `showDocumentStandIn` puts that picture
    // where the document will be shown and calls `shown` once it is on screen,
    // or at once when the package has no picture that reads; the stand-in
    // goes with `removeDocumentStandIn` (after the document's own canvas has
    // drawn, when one is shown). Installed by the canvas side; without it
    // `shown` runs at once.
    using StandInPresenter = std::function<void(const QUrl& package, Completion shown)>;
    void showDocumentStandIn(const QUrl& package, Completion shown) {
        if (!standInPresenter_) return shown();
        standInPresenter_(package, std::move(shown));
    }
    void removeDocumentStandIn() {
        if (standInRemover_) standInRemover_();
    }
    void setDocumentStandInPresenter(StandInPresenter presenter, Completion remover) {
        standInPresenter_ = std::move(presenter);
        standInRemover_ = std::move(remover);
    }
    // Lets the user pick a file to import as a new document (mode 0) or as a
    // layer of the active document (mode 1); installed by the documents side.
    void presentImportDocumentPicker(unsigned importMode) {
        if (importDocumentPicker_) importDocumentPicker_(importMode);
    }
    void setImportDocumentPicker(std::function<void(unsigned importMode)> picker) {
        importDocumentPicker_ = std::move(picker);
    }

    // --- Cloud storage -------------------------------------------------------------------
    // The presenter of the cloud alerts, made with the main view.
    std::shared_ptr<MVCloudAlertPresenter> cloudAlertPresenter() const { return cloudAlertPresenter_; }
    // The introduction's storage page chose cloud storage or local use. With
    // cloud storage the storage handler starts it and calls back with whether
    // the cloud folder was found; the choice then ends the introduction and,
    // when documents can be kept, shows an empty document.
    void introductionViewControllerDidChooseStorageOption(MVIntroductionViewController* introduction, bool cloud);
    using StorageOptionHandler = std::function<void(std::function<void(bool containerFound)> completion)>;
    // Installed by whoever owns cloud storage; without one cloud storage ends as not found.
    void setStorageOptionHandler(StorageOptionHandler handler) { storageOptionHandler_ = std::move(handler); }

    // --- Alerts and progress alerts ----------------------------------------------------
    void showProgressAlertWithTitle(const QString& title, const QString& desc, KivProgressAlertKind progress,
                                    Completion cancel, Completion completion = {});
    void showProgressAlertWithTitle(const QString& title, const QString& desc, KivProgressAlertKind progress,
                                    bool animated, Completion cancel, Completion completion);
    void showInfoAlertWithTitle(const QString& title, const QString& desc);
    // Hides the newest progress alert; the completion runs once it is gone (at
    // once when there is none). During a transition it tries again 0.1 s later.
    void hideProgressAlert(Completion completion = {});
    // The work once an activity alert of that title is up, and once the newest
    // progress alert is gone; at once while there is no main view controller.
    static void whileShowingActivityAlert(const QString& title, Completion work);
    static void afterHidingProgressAlert(Completion work);

    // An alert or dialog is presented over the main view.
    bool isPresentingModalControllers() const;
    // The same, for the gates of menus and commands (the undo history list does not block).
    bool isPresentingBlockingModalControllers() const { return isPresentingModalControllers(); }
    // A menu of the main view is open; the menus report it.
    bool isPresentingMenu() const { return presentingMenu_; }
    void setPresentingMenu(bool presenting) { presentingMenu_ = presenting; }

    // Progress alerts presented and not yet hidden, oldest first.
    std::vector<MVProgressAlert*> progressAlerts() const;
    // The alert whose bar "MVProgressUpdate" feeds, or null.
    MVProgressAlert* progressAlertController() const { return progressAlertController_; }
    bool progressAlertFromNotificationActive() const { return progressAlertFromNotificationActive_; }
    bool progressAlertFromFilter() const { return progressAlertFromFilter_; }
    void setProgressAlertFromFilter(bool fromFilter) { progressAlertFromFilter_ = fromFilter; }

    // --- Panels over the main view ------------------------------------------------------
    // Panels are child widgets of the main view laid over it, at most one at a
    // time. A panel is placed under the middle of its source view's bottom edge
    // (anywhere on the main view without a source) and kept inside the main view,
    // below its menu bar; a panel that does not fit there is made smaller.
    // The panel's owner keeps it; dismissing only hides it.
    void presentPanel(QWidget* panel, QWidget* sourceView);
    // Where panels may begin: below the window's menu bar.
    int topOfPanels() const;
    QWidget* presentedPanel() const { return presentedPanel_; }
    // Dismisses the panel shown, if any: with `delayed` 0.2 s later on the main
    // timer, else now. The completion learns (at once when delayed) whether a
    // dismissal took place, which the result says too. A request made while an
    // earlier one is pending dismisses nothing.
    bool dismissPopoverIfNecessary(bool delayed, std::function<void(bool)> completion);
    void dismissPopover(QWidget* panel, Completion completion);
    // When the panel is the one shown, dismisses it at once and answers true.
    bool dismissControllerIfVisible(QWidget* panel);
    // The middle of the view's bottom edge, as an empty rectangle in its own coordinates.
    static QRect calculatePopoverSourceRect(const QWidget* view);
    bool isPopoverBeingDismissed() const { return popoverIsBeingDismissed_; }
    // The program is active: its window is shown and not minimised.
    bool isActive() const;

    // --- Info bar ----------------------------------------------------------------------
    // With `autohide` the bar goes one second after the last text.
    void showInfoBarWithText(const QString& text, bool autohide);
    void hideInfoBar();
    bool isInfoBarVisible() const { return infoBarView_ != nullptr; }
    MVInfoBarView* infoBarView() const { return infoBarView_; }

    // --- The document shown at start --------------------------------------------------
    // The first call decides what the user sees; later calls do nothing.
    void openDocumentIfNecessary();
    void loadEmptyDocument(std::function<void(std::shared_ptr<MVDocumentInterface>)> completion = {});
    bool shouldLoadEmptyDocument() const;
    // Whether the storage introduction must come first: a cloud account is
    // there (the welcome page's account check) and no storage was chosen yet.
    bool shouldPresentIntroduction() const;
    // Each time the main view is shown, before the document at start: once the
    // introduction is completed nothing; otherwise the introduction when it
    // must come first, else both introduction settings are set without showing it.
    void presentIntroductionViewControllerIfNecessary();
    // Shows the introduction over the main view, with this controller as its
    // delegate; the one shown already is brought to the front.
    void presentIntroductionViewController();
    MVIntroductionViewController* presentedIntroduction() const { return introduction_ ? introductionView_ : nullptr; }
    void loadLastDocument();
    void resetLastActiveDocumentBookmark();
    // The folder a companion program leaves images in for this one (none by default).
    QUrl sharedContainerURL() const { return sharedContainerURL_; }
    void setSharedContainerURL(const QUrl& url) { sharedContainerURL_ = url; }
    bool canReceiveImageFromSharedContainer() const { return !imageURLFromSharedContainer().isEmpty(); }
    QUrl imageURLFromSharedContainer() const;
    void receiveImageFromSharedContainer();

    // --- Undo and redo ------------------------------------------------------------------
    void undoFromGesture();
    void redoFromGesture();
    void undoButtonTapped();
    void redoButtonTapped();
    void updateUndoButtons();
    void setUndoButton(QAction* button) { undoButton_ = button; }
    void setRedoButton(QAction* button) { redoButton_ = button; }
    // Shows the undo history list; installed by the undo controls.
    void showUndoController();
    void setUndoHistoryPresenter(std::function<void()> presenter) { undoHistoryPresenter_ = std::move(presenter); }
    // Brings the views that depend on the active document up to date.
    void updateDocumentRelatedViews();

    // --- The menu bar's panel buttons ---------------------------------------------------
    // Each opens its panel through the presenter the window installs under the
    // panel's identifier ("directoryBrowser", "menuDocuments", "menuLayers",
    // "fullScreen", "pencilMode"); a panel without a presenter does nothing.
    void showDirectoryBrowserController() { presentPanelWithIdentifier(QStringLiteral("directoryBrowser")); }
    void showDocumentMenuControllerWithIdentifier(const QString& identifier) { presentPanelWithIdentifier(identifier); }
    void showLayersControllerWithIdentifier(const QString& identifier) { presentPanelWithIdentifier(identifier); }
    void showFullScreen() { presentPanelWithIdentifier(QStringLiteral("fullScreen")); }
    // A preset library on its own ("stampsLibrary", "patternsLibrary", "gradientsLibrary").
    void showPresetLibrary(const QString& identifier) { presentPanelWithIdentifier(identifier); }
    // Switches pencil mode and gives the image its button shows from now on,
    // "menuPencilMode2" in pencil mode and "menuPencilMode1" out of it.
    QString updatePencilMode();
    bool isPencilMode() const { return pencilMode_; }
    void setPanelPresenter(const QString& identifier, std::function<void()> presenter);

    // --- Settings the window follows -----------------------------------------------------
    // The preferences report a setting changed by the user; the window applies it
    // through the handler it installed under the setting's key (the redo button,
    // the tool grouping). Nothing happens for a key without a handler.
    void settingDidChange(const QString& key) const;
    void setSettingHandler(const QString& key, std::function<void()> handler);

    // --- The colour editor ---------------------------------------------------------------
    // Opens the application's own colour editor on the colour item (the active
    // tool's), or closes it when it is open; through the presenter the main
    // view installs, since the screen lives above the shell. Nothing without one.
    using ColorsPresenter = std::function<void(const std::shared_ptr<KivPresetItem>& colorItem)>;
    void showColorsController(const std::shared_ptr<KivPresetItem>& colorItem) {
        if (colorsPresenter_) colorsPresenter_(colorItem);
    }
    void setColorsPresenter(ColorsPresenter presenter) { colorsPresenter_ = std::move(presenter); }

    // --- The gradient editor -------------------------------------------------------------
    // Opens the standalone gradient editor on the gradient item (the active
    // tool's) through the presenter the gradient screens install. Nothing without one.
    void showGradientController(const std::shared_ptr<KivPresetItem>& gradientItem) {
        if (gradientsPresenter_) gradientsPresenter_(gradientItem);
    }
    using GradientsPresenter = ColorsPresenter;
    void setGradientsPresenter(GradientsPresenter presenter) { gradientsPresenter_ = std::move(presenter); }

    // --- The pattern editor --------------------------------------------------------------
    // Opens the application's own pattern screen on the active tool's pattern
    // under the source view, or closes it when it is open; the opener hears of
    // each pattern chosen. Through the presenter the preset screens install;
    // nothing without one.
    using PatternsPresenter = std::function<void(QWidget* sourceView, MVImageObjectDelegate* opener)>;
    void showPatternController(QWidget* sourceView, MVImageObjectDelegate* opener) {
        if (patternsPresenter_) patternsPresenter_(sourceView, opener);
    }
    void setPatternsPresenter(PatternsPresenter presenter) { patternsPresenter_ = std::move(presenter); }
    // --- The preset editors --------------------------------------------------------------
    // Open the editor of a kind of preset ("brush", "gradient", "pattern") at the
    // control that asked, on the item of the control's slot, through the
    // presenter the screen's owner installs for that kind; nothing without one.
    using PresetEditorPresenter = std::function<void(QWidget* sender, const std::shared_ptr<KivPresetItem>& item)>;
    void showPresetEditor(const QString& kind, QWidget* sender, const std::shared_ptr<KivPresetItem>& item) {
        if (const auto found = presetEditorPresenters_.find(kind); found != presetEditorPresenters_.end())
            found->second(sender, item);
    }
    void setPresetEditorPresenter(const QString& kind, PresetEditorPresenter presenter) {
        presetEditorPresenters_[kind] = std::move(presenter);
    }
    void showBrushController(QWidget* sender, const std::shared_ptr<KivPresetItem>& brushItem) {
        showPresetEditor(QStringLiteral("brush"), sender, brushItem);
    }

    // --- The new-image dialog -----------------------------------------------------------
    // Opens the new-image dialog for the folder the documents go to.
    void showNewImageController() { showNewImageController(QUrl(), nullptr); }
    // Opens it for `folder` (empty: the documents folder) over `presenting` (the
    // main window when null); over the main window only while the active
    // document can show a menu. The dialog is made by the presenter installed.
    void showNewImageController(const QUrl& folder, QWidget* presenting);
    void setNewImagePresenter(std::function<void(const QUrl&, QWidget*)> presenter) {
        newImagePresenter_ = std::move(presenter);
    }
    // The window on top, over which alerts come: the dialog shown modal over
    // the main window, if any, else the main window.
    QWidget* topmostPresentedViewController() const;

    // --- Adjustments ----------------------------------------------------------------------
    // Each acts on the image given (the active one) and says with an
    // information alert when it cannot.
    // Starts a quick adjustment of the class on the active raster layer.
    void startQuickAdjustment(const std::shared_ptr<KivImage3>& image, const QString& className);
    // Adds an adjustment layer of the class as one undo step, then edits it when it has a panel.
    void addAdjustmentLayer(const std::shared_ptr<KivImage3>& image, const QString& className);
    // Edits the active adjustment layer when it has a panel.
    void editAdjustmentLayer(const std::shared_ptr<KivImage3>& image);
    void startEditingAdjustmentLayer(const std::shared_ptr<KivImage3>& image, bool justAdded);

    // --- Filters ---------------------------------------------------------------------------
    // Starts the filter of the class on the image's active layer: at once when
    // it has a preview, else after showing "Processing..." with the filter's
    // alert kind. Off a layer that cannot be filtered an alert says so.
    void startFilter(const std::shared_ptr<KivImage3>& image, const QString& className);
    // A filter ended: the progress alert shown for it goes.
    void endFilter();

    // --- Brush preview --------------------------------------------------------------------
    // Posted by the option panels while a brush slider is dragged; the object is
    // a dictionary: "text" (the caption; none clears it), "image" (a QImage; none
    // keeps the picture), "alpha" (1 when absent), "scale" (the scale the picture
    // was made at; the zoom factor is the active canvas's zoom divided by it, 1
    // when absent), "location" (a QPointF, the preview's new top left in the main
    // view; none keeps it) and "drawBackground" (true when absent).
    static const QString BrushPreviewUpdateNotification;  // "MVBrushPreviewUpdate"
    // Puts a new preview in the middle of the main view, replacing one shown: a
    // side of a quarter of the screen's smaller dimension, at least 150, and 30
    // more in height for the caption. It stays centred when the view resizes.
    void showBrushPreview();
    // Takes the preview away and lets the active tool prepare itself again.
    void hideBrushPreview();
    MVBrushPreviewView* brushPreview() const { return brushPreview_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observe(const QString& name, void (MVAppController::*handler)(const Notification&));
    void showInfoAlertWithNotification(const Notification& notification);
    void showProgressAlertWithNotification(const Notification& notification);
    void hideProgressAlertWithNotification(const Notification& notification);
    void infoBarRequestAction(const Notification& notification);
    void progressAction(const Notification& notification);
    void willUndo(const Notification& notification);
    void willRedo(const Notification& notification);
    void didUndoOrRedo(const Notification& notification);
    void didCloseUndoGroup(const Notification& notification);
    void documentResignedActive(const Notification& notification);
    void documentBecameActive(const Notification& notification);
    void brushPreviewAction(const Notification& notification);
    // A filter edit ends by giving the previous tool back.
    void activeToolDidChange(const Notification& notification);
    void layoutBrushPreview();

    void pruneAlerts();
    MVProgressAlert* newestAlert() const;
    // Dismisses `alert` and takes it off the list.
    void hideAlert(MVProgressAlert* alert, Completion completion);
    void showInfoBar();
    void layoutInfoBar();
    void willUndoOrRedo(const Notification& notification, bool redo);
    void presentPanelWithIdentifier(const QString& identifier);

    QPointer<QWidget> view_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // lifetime of the registrations
    std::shared_ptr<MVDocumentOpenerInterface> documentOpener_;
    std::function<void(const std::shared_ptr<MVDocumentInterface>&)> documentPresenter_;
    StandInPresenter standInPresenter_;
    Completion standInRemover_;
    std::function<void()> undoHistoryPresenter_;
    std::function<void(unsigned)> importDocumentPicker_;
    std::function<void(const QUrl&, QWidget*)> newImagePresenter_;
    std::shared_ptr<MVCloudAlertPresenter> cloudAlertPresenter_;
    StorageOptionHandler storageOptionHandler_;
    std::map<QString, std::function<void()>> panelPresenters_;
    std::map<QString, std::function<void()>> settingHandlers_;
    ColorsPresenter colorsPresenter_;
    GradientsPresenter gradientsPresenter_;
    PatternsPresenter patternsPresenter_;
    std::map<QString, PresetEditorPresenter> presetEditorPresenters_;
    bool pencilMode_ = false;

    std::vector<QPointer<MVProgressAlert>> progressAlerts_;
    QPointer<MVProgressAlert> progressAlertController_;
    bool progressAlertWasPresentedWithAnimation_ = false;
    bool progressAlertFromNotificationActive_ = false;
    bool progressAlertFromFilter_ = false;

    QPointer<MVInfoBarView> infoBarView_;
    std::shared_ptr<MainTimer> infoBarTimer_;

    QPointer<MVBrushPreviewView> brushPreview_;
    // The preview was moved to a location of its own and no longer follows the view's centre.
    bool brushPreviewPlaced_ = false;

    QPointer<QWidget> presentedPanel_;
    // The introduction shown, while it exists.
    QPointer<QWidget> introduction_;
    MVIntroductionViewController* introductionView_ = nullptr;
    bool popoverIsBeingDismissed_ = false;
    std::shared_ptr<MainTimer> dismissTimer_;

    bool presentingMenu_ = false;
    bool startDecided_ = false;
    QUrl sharedContainerURL_;
    QPointer<QAction> undoButton_;
    QPointer<QAction> redoButton_;
};
