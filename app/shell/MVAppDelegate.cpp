/*
 * Drives the program's lifecycle from three inputs: the launch calls, the files it is asked to
 * open and the events of one watched window. Window events pass through eventFilter into
 * setActive, which turns them into one pair of calls for leaving and another for returning. Cloud
 * handlers have to be installed before willFinishLaunching, because an empty handler is skipped,
 * not kept for later. Cloud work goes through one serial queue that exists until willTerminate.
 */
#include "app/shell/MVAppDelegate.h"

#include "app/shell/MVAppController.h"
#include "app/shell/MVCrashSentinel.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVDocumentOpenerInterface.h"
#include "app/shell/MVSettings.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/KivSettings.h"
#include "platform/GLES.h"
#include "platform/ItemMove.h"
#include "platform/SerialQueue.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

// A null sentinel is replaced with a default one, so the later calls to start and stop need no
// check.
MVAppDelegate::MVAppDelegate(std::unique_ptr<MVCrashSentinel> sentinel, QObject* parent)
    : QObject(parent),
      sentinel_(sentinel ? std::move(sentinel) : std::make_unique<MVCrashSentinel>()),
      iCloudCoordinationQueue_(std::make_unique<SerialQueue>(KivDirectoryUtility::bundleIdentifier() +
                                                             QStringLiteral(".iCloud.coordination.queue"))) {}

// Defined here because the header only forward-declares SerialQueue, and unique_ptr needs the
// complete type to delete it.
MVAppDelegate::~MVAppDelegate() = default;

void MVAppDelegate::setCloudStorageHandlers(std::function<void()> startIfEnabled,
                                            std::function<void()> checkAvailability) {
    startCloudIfEnabled_ = std::move(startIfEnabled);
    checkCloudAvailability_ = std::move(checkAvailability);
}

// The handler is copied into the queued task, so replacing it through setCloudStorageHandlers does
// not change work already waiting. After willTerminate the queue is null, and a late request from
// a window event is dropped.
void MVAppDelegate::queueCloudWork(const std::function<void()>& work) {
    if (!work || !iCloudCoordinationQueue_) return;
    iCloudCoordinationQueue_->async([work](const SerialQueue::CancelQuery&) { work(); });
}

// For example, "prog -v a.png -- -b.png" yields a.png and -b.png, both made absolute against the
// current directory. The first "--" is dropped and ends the options, so names that begin with a
// dash can follow it. Whether the files exist is not tested.
QStringList MVAppDelegate::filesFromArguments(const QStringList& arguments) {
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) continue;
        files.append(QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

bool MVAppDelegate::willFinishLaunching() {
    KivStorageManager::sharedInstance().deleteTempFiles();
    // Moves cut short by a kill leave hidden copies and half-removed originals; a running move's stay.
    for (const QString& folder : {KivDirectoryUtility::localDocumentsDirectory().toLocalFile(), UbiquityContainer::containerPath()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) ItemMove::removeStaleTemporaries(folder);
    queueCloudWork(startCloudIfEnabled_);
    return true;
}

bool MVAppDelegate::didFinishLaunching(const QStringList& launchFiles) {
    startCrashReporter();
    MVSettings::registerDefaults();
    KivSettings::registerDefaults();
    if (!launchFiles.isEmpty()) {
        if (MVAppController* controller = MVAppController::sharedInstance()) {
            if (const auto opener = controller->documentOpener()) opener->setOpenURLOnLaunch(true);
        }
    }
    // As on becoming active: an account that showed up since the last run is noticed.
    queueCloudWork(checkCloudAvailability_);
    return true;
}

void MVAppDelegate::willTerminate() {
    sentinel_->stop();
    if (iCloudCoordinationQueue_) iCloudCoordinationQueue_->cancelAllOperations();
    iCloudCoordinationQueue_.reset();
}

void MVAppDelegate::startCrashReporter() { crashReporterDidFindReport(sentinel_->start()); }

void MVAppDelegate::crashReporterDidFindReport(bool previousRunDied) {
    if (!previousRunDied) return;
    if (MVAppController* controller = MVAppController::sharedInstance()) {
        controller->resetLastActiveDocumentBookmark();
    } else {
        // The same as the controller's reset, for a start without one yet.
        MVSettings::removeObjectForKey(MVSettingLastActiveDocumentKey);
        MVSettings::setBool(false, MVSettingLastActiveDocumentBeingOpenedKey);
    }
}

// True means that the file was handed to the opener, not that loading succeeded: the outcome of
// the opening is not looked at here.
bool MVAppDelegate::handleOpenURL(const QUrl& url, bool inPlace) {
    if (!url.isLocalFile()) return false;
    MVAppController* controller = MVAppController::sharedInstance();
    const auto opener = controller ? controller->documentOpener() : nullptr;
    if (!opener) return false;
    const QString fileName = url.fileName();
    const bool accepted =
        !fileName.isEmpty() && (opener->isFileSupported(fileName) || KivPresetManager::sharedInstance()->isFileSupported(fileName));
    if (accepted) opener->openDocumentAtURL(url, inPlace, nullptr);
    return accepted;
}

// Ends only what the manager reports as started, since both applicationWillResignActive and
// applicationDidEnterBackground call this on the same way out.
void MVAppDelegate::finishStartedGestures() {
    KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    if (processing.hasControlGestureStarted()) processing.controlGestureEnded();
    if (processing.hasToolGestureStarted()) processing.toolGestureEnded();
}

void MVAppDelegate::applicationWillResignActive() {
    // Comes first, so that unsaved changes are looked for only after open gestures have been told
    // to end.
    finishStartedGestures();
    const auto controller = MVDocumentControllerInterface::shared();
    if (!controller) return;
    const std::shared_ptr<MVDocumentInterface> active = controller->activeDocument();
    const bool interactionBased = MVSettings::boolForKey(MVSettingDocumentAutosavingInteractionBased);
    // One changed document is enough to go on, so the search stops at the first. With none,
    // nothing is saved in either autosave mode.
    bool anyUnsaved = false;
    for (const auto& document : controller->documents()) {
        if (document && document->hasUnsavedChanges()) {
            anyUnsaved = true;
            break;
        }
    }
    if (!anyUnsaved) return;
    if (interactionBased) {
        // Only the active document, and only when it itself has changes. A
        // desktop program keeps running in the background: no task to ask for.
        if (active && active->hasUnsavedChanges()) active->saveForOverwriting(nullptr);
    } else {
        controller->autosaveAllDocuments(nullptr);
    }
}

void MVAppDelegate::applicationDidEnterBackground() {
    glFlush();  // nothing is drawn while in the background
    const auto presets = KivPresetManager::sharedInstance();
    Error error;
    // A failed save is only logged, so trouble with the presets keeps neither the tools from being
    // saved nor the processing manager from going to the background.
    if (!presets->saveAll(&error))
        qWarning("The presets could not be saved: %s", qPrintable(error.localizedDescription()));
    if (const auto tools = presets->toolsContainer(); tools && !tools->saveTools(&error))
        qWarning("The tools could not be saved: %s", qPrintable(error.localizedDescription()));
    KivProcessingManager::sharedInstance().startBackground();
    finishStartedGestures();
}

void MVAppDelegate::applicationWillEnterForeground() { KivProcessingManager::sharedInstance().stopBackground(); }

void MVAppDelegate::applicationDidBecomeActive() {
    queueCloudWork(checkCloudAvailability_);
    const auto controller = MVDocumentControllerInterface::shared();
    if (const auto active = controller ? controller->activeDocument() : nullptr) active->prepareForeground();
}

// The filter leaves the former window before the new one is taken, so a single window drives
// active_. Null ends the watching. The QPointer turns null when the widget is destroyed, so a dead
// window is not touched here.
void MVAppDelegate::watchWindow(QWidget* window) {
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

void MVAppDelegate::setActive(bool active) {
    // One minimising can arrive as both a state change and a hide event. Only the first gets past
    // this test, so the saving is not repeated. As active_ starts out true, the first show at
    // launch does nothing.
    if (active == active_) return;
    // Stored before the calls below, so that a window event arriving while they run is compared
    // with the new state.
    active_ = active;
    if (!active) {
        applicationWillResignActive();
        applicationDidEnterBackground();
    } else {
        applicationWillEnterForeground();
        applicationDidBecomeActive();
    }
}

bool MVAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            setActive(!window_->isMinimized());
            break;
        case QEvent::Hide:
            // A hide the program itself asked for counts as leaving. A spontaneous one comes from
            // the window system and counts only while the window is minimised.
            if (!event->spontaneous() || window_->isMinimized()) setActive(false);
            break;
        case QEvent::Show:
            if (!window_->isMinimized()) setActive(true);
            break;
        default:
            break;
        }
    }
    // Events are only observed: the base class returns false, so the window still handles them.
    return QObject::eventFilter(watched, event);
}
