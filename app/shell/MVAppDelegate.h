#pragma once

#include "app/shell/MVCrashSentinel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>

class QWidget;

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

    // Before the window exists: the storage's temporary files of earlier runs go.
    bool willFinishLaunching();
    // After the window exists: the crash sentinel, the application's then the
    // engine's defaults, and, when the program was started with files, the
    // opener told to show nothing else at start.
    bool didFinishLaunching(const QStringList& launchFiles);
    // The program ends cleanly.
    void willTerminate();

    void startCrashReporter();
    // The previous run died: its last document is not reopened.
    void crashReporterDidFindReport(bool previousRunDied);

    // Opens a file the program was asked to open when something can open it:
    // a document, image, PSD or font file, or a preset file. False (and
    // nothing opened) otherwise.
    bool handleOpenURL(const QUrl& url, bool inPlace);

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

    std::unique_ptr<MVCrashSentinel> sentinel_;
    QPointer<QWidget> window_;
    bool active_ = true;
};
