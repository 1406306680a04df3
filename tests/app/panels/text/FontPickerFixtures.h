#pragma once

// What the font picker tests share: the system's fonts and a user fonts folder
// of the test's own, file work done at once on the main queue, a real text
// tool, and a shown main view whose controller presents the pickers as panels.
#include "app/shell/MVAppController.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/text/KivFontManager.h"
#include "engine/tools/KivTextTool.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace fontpickerfixtures {

// Copies and deletes at once and reports on the main queue; deleting fails
// while `failDeletes` is set, leaving the file where it is.
class ImmediateFileManager : public MVCoordinatedFileManager {
public:
    void copyFileAtURL(const QUrl& url, const QUrl& to, Completion completion) override {
        report(copyFileNow(url, to), std::move(completion));
    }
    void deleteFileAtURL(const QUrl& url, Completion completion) override {
        report(failDeletes ? Error::errorWithDomain("NSCocoaErrorDomain", 513, "The file could not be removed.")
                           : deleteFileNow(url),
               std::move(completion));
    }
    bool failDeletes = false;

private:
    static void report(const Error& error, Completion completion) {
        MainQueue::shared().async([completion = std::move(completion), error] {
            if (completion) completion(error);
        });
    }
};

class FontPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        MainTimer::reset();
        MediaClock::setManual(100.0);
        MVCoordinatedFileManager::setDefaultManager(files);
        userFolder = testsupport::makeTemporaryDirectory();
        manager = std::make_shared<KivFontManager>(KivFontManager::Sources{true, userFolder, "ots-sanitize"});
        KivFontManager::setSharedInstance(manager);
        tool = std::dynamic_pointer_cast<KivTextTool>(KivTextTool::itemClass().instantiate());
        ASSERT_TRUE(tool);
        tool->setFontFamily(QStringLiteral("DejaVu Sans"));
        tool->setFontTypeface(QStringLiteral("Book"));
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification& n) {
                                                             alerts << n.object().toMap().value("title").toString();
                                                         });
        window.resize(1000, 760);
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        window.setPalette(dark);
        window.setAutoFillBackground(true);
        app = new MVAppController(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        delete app;
        NotificationCenter::defaultCenter()->removeObserver(this);
        tool.reset();
        KivFontManager::setSharedInstance(nullptr);
        MVCoordinatedFileManager::setDefaultManager(nullptr);
        MainTimer::reset();
        MediaClock::reset();
    }

    std::shared_ptr<KivProperties> properties() const { return tool->properties(); }

    // Runs the main queue, the timers and the window system's events until all is quiet.
    static void settle() {
        for (int turn = 0; turn < 8; ++turn) {
            MainQueue::shared().drain();
            MediaClock::advance(0.3);
            QApplication::processEvents();
        }
    }
    static void press(QWidget* widget) { QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

    // The window as shown, kept beside the test's log as "FontPickers.<name>.png".
    void keepScreenshot(const QString& name) {
        settle();
        const QString file = QStringLiteral("FontPickers.%1.png").arg(name);
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
    }

    std::shared_ptr<ImmediateFileManager> files = std::make_shared<ImmediateFileManager>();
    QString userFolder;
    std::shared_ptr<KivFontManager> manager;
    std::shared_ptr<KivTextTool> tool;
    QStringList alerts;
    QWidget window;
    MVAppController* app = nullptr;
};

}  // namespace fontpickerfixtures
