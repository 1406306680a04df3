/*
 * Gives the shell's tests an app controller on a real widget, with fakes for the documents and the
 * file opener. Much of what the controller uses is shared by the whole process, so SetUp resets
 * it, moves the settings into a temporary folder and installs the fakes before it builds the
 * controller. TearDown destroys the view first and then puts the shared state back. The fakes
 * record calls and run their completions at once, except the opener, which keeps its completion
 * for the test to call.
 */
#pragma once

#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVDocumentOpenerInterface.h"
#include "app/shell/MVSettings.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace shellfixtures {

// Keeps the program's folders, settings and bundle under `root`.
inline void useInstallationIn(const QDir& root) {
    // The folders change first and the shared preset manager is dropped after that, so the next
    // one is made over the new folders.
    presetfixtures::useInstallationIn(root);
    KivPresetManager::resetSharedInstance();
}

// The reverse order of useInstallationIn: the preset manager goes while its folders are still in
// place.
inline void leaveInstallation() {
    KivPresetManager::resetSharedInstance();
    presetfixtures::leaveInstallation();
}

// A document that records what the shell asks of it.
class FakeDocument : public MVDocumentInterface {
public:
    QUrl fileURL() const override { return url; }
    bool hasUnsavedChanges() const override { return unsaved; }
    // Reports success before it returns and leaves `unsaved` as it was; a test that needs a saved
    // document sets the flag itself.
    void saveForOverwriting(std::function<void(bool)> completion) override {
        ++saves;
        if (completion) completion(true);
    }
    // A test makes a document without an image by setting imageManager to null.
    bool hasImage() const override { return imageManager != nullptr; }
    // toolManager starts as null, so a test that sets usingTemp must also give it a manager, or
    // this returns null.
    std::shared_ptr<UndoManager> undoManager() const override { return usingTemp ? toolManager : imageManager; }
    bool isUsingTempUndoManager() const override { return usingTemp; }
    std::shared_ptr<UndoManager> imageUndoManager() const override { return imageManager; }
    std::shared_ptr<UndoManager> toolUndoManager() const override { return toolManager; }
    bool canShowMenu() const override { return menuAllowed; }
    void startUndo() override { log.push_back("startUndo"); }
    void startRedo() override { log.push_back("startRedo"); }
    void finishToUndoOrRedo() override { log.push_back("finish"); }
    void removeCanvasController() override { log.push_back("removeCanvas"); }
    void prepareForeground() override { log.push_back("prepareForeground"); }
    void updatePeriodicAutosavingProperties() override { log.push_back("updateAutosaving"); }
    void createFirstMovieFrameIfPossible() override { log.push_back("firstMovieFrame"); }

    QUrl url;
    bool unsaved = false;
    int saves = 0;
    bool usingTemp = false;
    bool menuAllowed = true;
    std::shared_ptr<UndoManager> imageManager = std::make_shared<UndoManager>();
    std::shared_ptr<UndoManager> toolManager;
    // One list for all recorded calls, so a test can check their order as well as their number.
    std::vector<QString> log;
};

class FakeDocumentController : public MVDocumentControllerInterface {
public:
    std::shared_ptr<MVDocumentInterface> activeDocument() const override { return active; }
    std::vector<std::shared_ptr<MVDocumentInterface>> documents() const override { return open; }
    // Counts the request and touches no document; the completion runs before this returns.
    void autosaveAllDocuments(std::function<void()> completion) override {
        ++autosaves;
        if (completion) completion();
    }
    // The new document goes only to the completion: it is neither added to `open` nor made active.
    void openUntitledDocument(const QVariantMap& preset, DocumentCompletion completion) override {
        presets.push_back(preset);
        auto document = std::make_shared<FakeDocument>();
        if (completion) completion(document);
    }

    // Independent of `open`: nothing keeps the two in step, so a test sets each one it needs.
    std::shared_ptr<MVDocumentInterface> active;
    std::vector<std::shared_ptr<MVDocumentInterface>> open;
    std::vector<QVariantMap> presets;
    int autosaves = 0;
};

class FakeOpener : public MVDocumentOpenerInterface {
public:
    // The endings are compared with case, so "a.png" is supported and "a.PNG" is not.
    bool isFileSupported(const QString& fileName) const override {
        return fileName.endsWith(".morvessan") || fileName.endsWith(".png") || fileName.endsWith(".psd") ||
               fileName.endsWith(".ttf");
    }
    // Leaves the opening unfinished until the test calls `pending`, so the time in between can be
    // checked. A second request replaces the completion of the first.
    void openDocumentAtURL(const QUrl& url, bool inPlace, DocumentCompletion completion) override {
        opened.push_back({url, inPlace});
        pending = std::move(completion);
    }
    struct Open {
        QUrl url;
        bool inPlace;
    };
    std::vector<Open> opened;
    DocumentCompletion pending;
};

// A main view with its controller, on the manual media clock and the detached
// main queue, over settings kept in a fresh folder.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Tests share one process, so notices, queued turns and timers left by an earlier one are
        // cleared before anything new is built.
        NotificationCenter::resetDefaultCenter();
        MainQueue::shared().reset();
        MainTimer::reset();
        MediaClock::setManual();
        // Must come before the defaults are registered, so that they belong to the settings in
        // this folder.
        useInstallationIn(QDir(folder.path()));
        MVSettings::registerDefaults();
        documents = std::make_shared<FakeDocumentController>();
        // Set before the controller is built, so that it finds the fake from its first call on.
        MVDocumentControllerInterface::setShared(documents);
        opener = std::make_shared<FakeOpener>();
        view = std::make_unique<QWidget>();
        view->resize(800, 600);
        view->show();
        controller = new MVAppController(view.get());
        controller->setDocumentOpener(opener);
        // The presenter holds the fixture's `this`; the controller goes in TearDown, while the
        // fixture still exists.
        controller->setDocumentPresenter([this](const std::shared_ptr<MVDocumentInterface>& d) { shown.push_back(d); });
    }
    void TearDown() override {
        view.reset();  // the controller goes with it
        // Turns still queued run now, while the shared document controller is set and the settings
        // are in place.
        MainQueue::shared().drain();
        MVDocumentControllerInterface::setShared(nullptr);
        MainTimer::reset();
        MediaClock::reset();
        MainQueue::shared().reset();
        // The settings instance goes before the installation it was used with.
        MVSettings::resetSharedInstance();
        leaveInstallation();
        NotificationCenter::resetDefaultCenter();
    }

    // Runs the main queue's turns and moves the media clock on.
    static void settle(double seconds = 0) {
        // Queued turns run first, so what they schedule counts from the present time; the second
        // drain runs what moving the clock has queued.
        MainQueue::shared().drain();
        MediaClock::advance(seconds);
        MainQueue::shared().drain();
    }

    // Declared first and so destroyed last: the folder outlasts the other members of the fixture.
    QTemporaryDir folder;
    std::shared_ptr<FakeDocumentController> documents;
    std::shared_ptr<FakeOpener> opener;
    std::unique_ptr<QWidget> view;
    // Owned by the view and not deleted here; it dangles once TearDown has reset the view.
    MVAppController* controller = nullptr;
    std::vector<std::shared_ptr<MVDocumentInterface>> shown;
};

}  // namespace shellfixtures
