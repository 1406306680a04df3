#pragma once

// What the preset screen tests share: a fresh installation with the colours
// library (its default group built in), the main timer on the manual media clock, and a shown browser of
// the colours 320 points wide, pressed with real mouse events.
#include "app/panels/presets/MVDragAndDropViewController.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/properties/PresetFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace presetviewfixtures {

class PresetViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(installation.isValid());
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        KivColorsPresetContainer::registerColorsLibrary();
        MVSettings::registerDefaults();
        // The default colours as the application's own group.
        const QString builtin =
            QDir(installation.path()).filePath(QStringLiteral("bundle/Presets/") + colors()->folderName());
        ASSERT_TRUE(QDir().mkpath(builtin));
        const QString file = QStringLiteral("%1.%2").arg(colors()->defaultBuiltintGroupName(), colors()->fileExtension());
        colors()->createDefaultGroupAtURL(QUrl::fromLocalFile(QDir(builtin).filePath(file)));
        KivPresetManager::resetSharedInstance();
        MainTimer::reset();
        MediaClock::setManual(100.0);
    }
    void TearDown() override {
        delete browser;
        MainTimer::reset();
        MediaClock::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }

    static std::shared_ptr<KivPresetContainer> colors() { return KivPresetManager::sharedInstance()->colorsContainer(); }
    static std::shared_ptr<KivPresetGroup> group() { return colors()->currentGroup(); }
    // The names of the current group's first `count` items.
    static QStringList names(int count) {
        QStringList result;
        for (int i = 0; i < count && i < group()->count(); ++i) result << group()->itemAtIndex(i)->name();
        return result;
    }

    // A browser of the colours, `width` points wide, shown.
    void showBrowser(int width = 320, int height = 400) {
        browser = new MVGenericPresetStandaloneController;
        browser->setPresetContainer(colors());
        browser->resize(width, height);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
        QApplication::processEvents();
    }
    MVGenericPresetViewerCollectionView* grid() const { return browser->presetViewerController()->collectionView(); }
    QWidget* viewport() const { return grid()->viewport(); }
    QRect cell(int row) const { return grid()->cellFrameAt(row); }
    // Where to hold the pointer so that the floating copy's centre is at `at`
    // (a copy pressed at its cell's centre floats 20 points above the pointer).
    static QPoint pointerFor(QPoint at) { return at + QPoint(0, 20); }

    static void send(QWidget* widget, QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Presses the cell of the row at its centre and holds it long enough to lift it.
    void lift(int row) {
        send(viewport(), QEvent::MouseButtonPress, cell(row).center());
        MediaClock::advance(MVDragAndDropViewController::MinimumPressDuration);
    }
    void moveTo(QPoint viewportPoint) { send(viewport(), QEvent::MouseMove, viewportPoint); }
    void release(QPoint viewportPoint) { send(viewport(), QEvent::MouseButtonRelease, viewportPoint); }
    // Drags the row's item so that the floating copy's centre ends at `at` and lets go.
    void dragTo(int row, QPoint at) {
        lift(row);
        moveTo(pointerFor(at));
        release(pointerFor(at));
    }
    // A point in the cell of the row at this fraction of its width, at its vertical centre.
    QPoint across(int row, double fraction) const {
        const QRect frame = cell(row);
        return QPoint(frame.x() + int(frame.width() * fraction), frame.center().y());
    }

    QTemporaryDir installation;
    MVGenericPresetStandaloneController* browser = nullptr;
};

}  // namespace presetviewfixtures
