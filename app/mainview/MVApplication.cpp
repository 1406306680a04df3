#include "app/mainview/MVApplication.h"

#include "app/mainview/MVStartNotice.h"

#include "app/browser/MVBasicNavigationController.h"
#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/MVDocumentConflictResolutionController.h"
#include "app/browser/MVDirectoryBrowserControllerDelegate.h"
#include "app/browser/MVNewImageController.h"
#include "app/browser/cloud/MVCloudController.h"
#include "app/canvas/CanvasView.h"
#include "app/documents/MVAbandonedSaves.h"
#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentOpener.h"
#include "app/documents/MVDocumentPickerPresenter.h"
#include "app/documents/MVImagePickerPresenter.h"
#include "app/documents/MVPasteboardController.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVAppDelegate.h"
#include "app/shell/MVAppearance.h"
#include "app/shell/MVClipboardPasteboard.h"
#include "app/shell/MVInstanceChannel.h"
#include "app/shell/MainWindow.h"
#include "app/shell/WindowKeyboardFocus.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivAdjustmentTool.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/adjustments/KivQuickAdjustmentTool.h"
#include "engine/document/KivEffectOperations.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/presets/KivGradientsPresetContainer.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivTool.h"
#include "formats/adobe/OVAdobeBrushFileReader.h"
#include "formats/adobe/OVAdobeColorsParser.h"
#include "formats/adobe/OVAdobeSwatchExchangeParser.h"
#include "formats/adobe/OVGradientReader.h"
#include "formats/adobe/OVPatternReader.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Hands the file to the opener; one the program does not open is said so on screen.
void openOrSay(MVAppDelegate& delegate, const QUrl& url) {
    if (delegate.handleOpenURL(url, true)) return;
    if (MVAppController* app = MVAppController::sharedInstance())
        app->showInfoAlertWithTitle(QStringLiteral("Cannot Open \"%1\"").arg(url.fileName()),
                                    QStringLiteral("Morvessan does not read files of this kind."));
}

// Hands the document picked in the browser to the opener.
class BrowserPick : public MVDirectoryBrowserControllerDelegate {
public:
    explicit BrowserPick(MVAppDelegate& delegate) : delegate_(delegate) {}
    void directoryBrowserDidPickDocumentAtURL(MVDirectoryBrowserController&, const QUrl& url) override {
        openOrSay(delegate_, url);
    }

private:
    MVAppDelegate& delegate_;
};

}  // namespace

int MVApplication::run(QApplication& application, const Started& started) {
    QApplication::setApplicationName(QStringLiteral("Morvessan"));
    QApplication::setOrganizationName(QStringLiteral("Morvessan"));

    // One program per user: a later launch hands its files to the running one.
    const QStringList files = MVAppDelegate::filesFromArguments(QApplication::arguments());
    MVInstanceChannel channel;
    switch (channel.start(files)) {
    case MVInstanceChannel::Launch::Listening: break;
    case MVInstanceChannel::Launch::Alone: qWarning("Files given to later launches cannot reach this one."); break;
    case MVInstanceChannel::Launch::HandedOver: return 0;
    case MVInstanceChannel::Launch::Unanswered:
        qWarning("Another copy of Morvessan is running but does not answer.");
        return 1;
    }

    MainQueue::shared().setMainThread();
    MainQueue::shared().attachToEventLoop(&application);
    MainTimer::attachToEventLoop(&application);
    GLPlatformContext::setProvider([] { return QtSharedGLContext::create(); });
    KivTool::registerClasses();
    // Before any tool is read: tools and brushes take their patterns and image tips from these.
    KivImagesPresetContainer::registerStampAndPatternLibraries();
    // Pattern libraries import PAT files through the formats area's reader.
    KivPatternsPresetContainer::setPATReader(&OVPatternReader::readPATFile);
    // Gradient and colour libraries import GRD, ACO and ASE files the same way.
    KivGradientsPresetContainer::setGRDReader(&OVGradientReader::readGRDFile);
    KivColorsPresetContainer::setSwatchReader([](const QByteArray& data, const QString& extension,
                                                 QStringList* refused) {
        if (extension != QLatin1String("ase")) return OVAdobeColorsParser(data).colorSwatches();
        OVAdobeSwatchExchangeParser parser(data);
        if (refused) *refused = parser.refusedColorNames();
        return parser.colorSwatches();
    });
    // The brush library imports ABR and TPL files as the readers' dictionaries.
    KivBrushesPresetContainer::setBrushFileReader(&OVAdobeBrushFileReader::read);
    KivFilterTool::registerClass();
    // Edit > Clear, Cut and cropping to the selection run as filters.
    KivFilterEdit::registerBuiltInFilters();
    KivFilterEdit::installAsFilterRunner();
    KivAdjustmentTool::registerClass();
    KivQuickAdjustmentTool::registerClass();
    KivAdjustmentEdit::registerBuiltInAdjustments();
    // The layer effects' shadows and glows blur through the adjustments' Gaussian blur.
    KivEffectOperations::setGaussianBlurMaker([] { return KivGaussianBlurOperation::createOperation(); });
    KivPasteboard::setGeneralPasteboard(std::make_shared<MVClipboardPasteboard>());

    MVDocumentControllerInterface::setShared(MVDocumentController::sharedDocumentController());

    int status = 0;
    {
        MVAppDelegate delegate;
        MVCloudController::installInDelegate(delegate);
        delegate.willFinishLaunching();
        // Saves killed half-way by an earlier run leave hidden temporaries beside their documents.
        (void)MVAbandonedSaves::removeInDocumentsFolders();
        MVAppearance::applyAppearanceToMorvessanViewControllers();
        MainWindow window;
        // The canvas waits until the bars around it are in place: each size it
        // took on the way (the bare window, then one a bar) made its GL
        // framebuffer and display buffers again and drew a frame into them.
        window.canvasView()->hide();
        // The window comes at once; a slow start says on it what it prepares.
        delegate.watchWindow(&window);
        window.show();
        // A window manager gives a new window the keyboard; without one (a bare X
        // server, a kiosk) nothing does, and keys would reach no window until the
        // painter clicked one. Asking for it is what a window manager would do.
        giveKeyboardFocus(window.windowHandle());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        MVStartNotice notice(&window);
        notice.preparing(QStringLiteral("Preparing the window..."));
        MVAppController controller(&window);
        MVCloudController::installInApplication(controller);
        // A filter applied after its panel's Ok shows its progress while it runs.
        KivFilterEdit::shared().setProgressPresenter([&controller](int kind, std::function<void()> work) {
            controller.setProgressAlertFromFilter(true);
            controller.showProgressAlertWithTitle(QStringLiteral("Processing..."), QString(), KivProgressAlertKind(kind),
                                                  {}, std::move(work));
        });
        controller.setDocumentOpener(std::make_shared<MVDocumentOpener>());
        MVDocumentPickerPresenter picker(&window);
        // The picker's "Photos" and "Clipboard" choices.
        picker.setImagePickerPresenter(std::make_shared<MVImagePickerPresenter>(&window));
        picker.setPasteboardController(std::make_shared<MVPasteboardController>());
        controller.setImportDocumentPicker([&picker](unsigned mode) { picker.presentImportDocumentMenu(mode); });
        controller.setNewImagePresenter([](const QUrl& folder, QWidget* presenting) {
            (void)MVNewImageController::presentInDirectory(folder, presenting);
        });
        // A document saved over another program's changes, or opened with unresolved conflicts.
        MVDocumentController::sharedDocumentController()->setConflictResolutionPresenter(
            [&window](const QUrl& url, std::function<void(bool)> completion) {
                (void)MVDocumentConflictResolutionController::present(
                    url, &window, [completion](bool resolved, const Error&) {
                        if (completion) completion(resolved);
                    });
            });
        notice.preparing(QStringLiteral("Preparing the brushes and tools..."));
        // The active brush's tips go to the GPU once the first picture is up:
        // made ahead of it they cost the start a tenth of its time for a dab
        // nobody can draw before the picture.
        std::vector<std::function<void()>> heldTips;
        KivFreehandTool::setTipPreparationQueue(
            [&heldTips](std::function<void()> work) { heldTips.push_back(std::move(work)); });
        MVMainViewController mainView(&window, &controller);
        // The browser of the documents folder, over the whole window.
        const auto browserPick = std::make_shared<BrowserPick>(delegate);
        controller.setPanelPresenter(QStringLiteral("directoryBrowser"), [&window, browserPick] {
            if (window.findChild<QWidget*>(QStringLiteral("directoryBrowser"), Qt::FindDirectChildrenOnly)) return;
            const auto coordinator = MVDirectoryCoordinator::sharedCoordinator();
            const auto cloud = MVCloudDocumentsController::sharedController();
            if (coordinator->isiCloudAvailable() && !cloud->areCloudDocumentsReady()) cloud->startInBackground({});
            (void)MVBasicNavigationController::presentDirectoryBrowser(coordinator->currentDocumentsDirectory(),
                                                                       cloud->generateUpToDateURLs(), &window,
                                                                       browserPick);
        });
        delegate.didFinishLaunching(files);
        // The settings are registered now.
        notice.preparing(QStringLiteral("Preparing the colours..."));
        mainView.showHideColors();
        // Bars added to a shown window show from the event loop; the canvas
        // after them, so that it first lays out at its final size.
        CanvasView* canvas = window.canvasView();
        QMetaObject::invokeMethod(canvas, [canvas] { canvas->show(); }, Qt::QueuedConnection);
        const auto open = [&](const QList<QUrl>& urls) {
            for (const QUrl& url : urls) openOrSay(delegate, url);
        };
        // Files dropped on the window go to the document opener, which checks what each one is.
        window.setFileDropHandler([&controller](const QList<QUrl>& urls) {
            const auto opener = controller.documentOpener();
            if (!opener) return;
            for (const QUrl& url : urls) opener->openDocumentAtURL(url, true, nullptr);
        });
        channel.setFilesHandler([&](const QList<QUrl>& urls) {
            open(urls);
            window.showNormal();
            window.raise();
            window.activateWindow();
        });
        window.show();
        controller.presentIntroductionViewControllerIfNecessary();
        notice.preparing(QStringLiteral("Opening a new picture..."));
        controller.openDocumentIfNecessary();
        QList<QUrl> urls;
        for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
        open(urls);
        // Gone once the start has handed over to the event loop.
        QTimer::singleShot(0, &window, [&notice] { notice.finish(); });
        // Once the first picture is up (the title names it), off the way to it:
        // the brush tips held back above go to the GPU, and the tools' default
        // group, read from memory on a first start, is written to its file, a
        // failure said on screen. Quitting earlier writes it with the other tools.
        const auto afterPicture = [&controller, &heldTips] {
            KivFreehandTool::setTipPreparationQueue({});
            for (const auto& work : std::exchange(heldTips, {})) work();
            const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
            Error error;
            if (tools && !tools->saveTools(&error))
                controller.showInfoAlertWithTitle(QStringLiteral("Tools Not Saved"), error.localizedDescription());
        };
        const auto namesPicture = [](const QString& title) { return title.endsWith(QStringLiteral(" - Morvessan")); };
        if (namesPicture(window.windowTitle())) {
            QTimer::singleShot(0, &controller, afterPicture);
        } else {
            auto* watch = new QObject(&window);
            QObject* context = &controller;
            QObject::connect(&window, &QWidget::windowTitleChanged, watch, [=](const QString& title) {
                if (!namesPicture(title)) return;
                watch->deleteLater();
                QTimer::singleShot(0, context, afterPicture);
            });
        }
        if (started) started(window, mainView);
        status = application.exec();
        KivFreehandTool::setTipPreparationQueue({});
        // Quitting with a panel open cancels its edit while the document is still there.
        KivFilterEdit::shared().endFilter();
        KivAdjustmentEdit::shared().endQuickAdjustment();
        KivAdjustmentEdit::shared().endLayerAdjustment();
        controller.setPanelPresenter(QStringLiteral("directoryBrowser"), {});
        MVDocumentController::sharedDocumentController()->setConflictResolutionPresenter(nullptr);
        delegate.willTerminate();
        MVCloudController::removeFromApplication(delegate, controller);
        KivFilterEdit::shared().setProgressPresenter(nullptr);
    }
    MVDocumentControllerInterface::setShared(nullptr);
    MVDocumentController::resetSharedDocumentController();
    MVCloudDocumentsController::resetSharedController();
    MVCloudController::resetSharedController();
    KivPasteboard::setGeneralPasteboard(nullptr);
    // The preset containers go while the application object is still there.
    KivPresetManager::resetSharedInstance();
    KivPatternsPresetContainer::setPATReader(nullptr);
    KivGradientsPresetContainer::setGRDReader(nullptr);
    KivColorsPresetContainer::setSwatchReader(nullptr);
    KivBrushesPresetContainer::setBrushFileReader(nullptr);
    // The engine's programs and context go before the application that owns the share group.
    KivGPUContext::resetSharedContext();
    GLPlatformContext::setProvider({});
    MainTimer::reset();
    MainQueue::shared().reset();
    return status;
}
