#pragma once

#include "app/shell/MVCrashSentinel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;
class SerialQueue;

// The order in which the program starts, saves when the user leaves it and
// resumes: it registers the settings' defaults, watches for a run that died,
// accepts the files the program is asked to open and tells the document,
// preset, tool and processing services when the program goes to and comes
// back from the background.
//
// On this desktop the program resigns active and enters the background when
// its window is minimised or hidden, and comes back when it is shown again;
// losing the keyboard focus changes nothing.
class MVAppDelegate : public QObject {
public:
    explicit MVAppDelegate(std::unique_ptr<MVCrashSentinel> sentinel = nullptr, QObject* parent = nullptr);
    ~MVAppDelegate() override;

    // The files named on a command line (its arguments after the program's
    // name that are not options), as absolute local paths.
    static QStringList filesFromArguments(const QStringList& arguments);

    // Before the window exists: the storage's temporary files of earlier runs
    // go, and cloud storage starts on the cloud coordination queue.
    bool willFinishLaunching();
    // After the window exists: the crash sentinel, the application's then the
    // engine's defaults, and, when the program was started with files, the
    // opener told to show nothing else at start; the cloud account is checked.
    bool didFinishLaunching(const QStringList& launchFiles);
    // The program ends cleanly; cloud work still queued is dropped, the running one finishes.
    void willTerminate();

    void startCrashReporter();
    // The previous run died: its last document is not reopened.
    void crashReporterDidFindReport(bool previousRunDied);

    // Opens a file the program was asked to open when something can open it:
    // a document, image, PSD or font file, or a preset file. False (and
    // nothing opened) otherwise.
    bool handleOpenURL(const QUrl& url, bool inPlace);

    // The serial queue on which cloud storage starts and its account is checked.
    SerialQueue& iCloudCoordinationQueue() { return *iCloudCoordinationQueue_; }
    // What runs there: starting cloud storage when the user turned it on, at
    // launch, and checking the account, at launch and each time the program
    // becomes active. Installed by the owner of cloud storage; nothing runs without.
    void setCloudStorageHandlers(std::function<void()> startIfEnabled, std::function<void()> checkAvailability);

    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void finishStartedGestures();

    // Follows the window's minimising, hiding and showing.
    void watchWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setActive(bool active);

    void queueCloudWork(const std::function<void()>& work);

    std::unique_ptr<MVCrashSentinel> sentinel_;
    std::unique_ptr<SerialQueue> iCloudCoordinationQueue_;
    std::function<void()> startCloudIfEnabled_;
    std::function<void()> checkCloudAvailability_;
    QPointer<QWidget> window_;
    bool active_ = true;
};
