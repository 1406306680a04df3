// The colours browser under the window system, run as a program twice in one
// home folder: the first run moves a colour and deletes another with the
// mouse, taking a screenshot in the middle of the move, and quits as the
// program does (saving the libraries); the second finds the group as the first
// left it. Run with the phase variable set, this program is one of those runs;
// otherwise it is the test that starts them.
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/shell/MVSettings.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "platform/MainTimer.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr const char* PhaseVariable = "MORVESSAN_PRESETS_E2E_PHASE";
constexpr const char* FolderVariable = "MORVESSAN_PRESETS_E2E_FOLDER";
const QString ExpectedFile = QStringLiteral("expected-order.txt");
const QString LogFile = QStringLiteral("run.log");

// Runs the event loop until the condition holds; false when it never did within a generous number of turns.
bool runEventsUntil(const std::function<bool()>& condition) {
    for (int turn = 0; turn < 1000; ++turn) {
        if (condition()) return true;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

void note(const QString& line) {
    QFile log(QDir(qEnvironmentVariable(FolderVariable)).filePath(LogFile));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) log.write((line + QLatin1Char('\n')).toUtf8());
    qWarning("%s", qPrintable(line));
}

QStringList namesOf(const KivPresetGroup& group) {
    QStringList names;
    for (const auto& item : group.items()) names << item->name();
    return names;
}

void mouse(QWidget* widget, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Drags the row's colour with the mouse, held until the browser lifts it, so
// that the floating copy's centre ends at `at`; `halfway` runs when the copy is
// half way there.
bool drag(MVGenericPresetStandaloneController& browser, int row, QPoint at, const std::function<void()>& halfway = {}) {
    auto* grid = browser.presetViewerController()->collectionView();
    QWidget* viewport = grid->viewport();
    const QPoint start = grid->cellFrameAt(row).center();
    mouse(viewport, QEvent::MouseButtonPress, start);
    if (!runEventsUntil([&] { return browser.isDragging(); })) return false;
    // The floating copy is lifted 20 points above the pointer.
    const QPoint end = at + QPoint(0, 20);
    mouse(viewport, QEvent::MouseMove, (start + end) / 2);
    QApplication::processEvents();
    if (halfway) halfway();
    mouse(viewport, QEvent::MouseMove, end);
    mouse(viewport, QEvent::MouseButtonRelease, end);
    return !browser.isDragging();
}

int runPhase(int argc, char** argv) {
    QApplication application(argc, argv);
    MainTimer::attachToEventLoop(&application);
    KivColorsPresetContainer::registerColorsLibrary();
    MVSettings::registerDefaults();
    const QDir folder(qEnvironmentVariable(FolderVariable));
    const auto colours = KivPresetManager::sharedInstance()->colorsContainer();
    int status = 0;
    {
        MVGenericPresetStandaloneController browser;
        browser.setPresetContainer(colours);
        browser.resize(360, 560);
        browser.show();
        if (!QTest::qWaitForWindowExposed(&browser)) return 2;
        QApplication::processEvents();
        auto* grid = browser.presetViewerController()->collectionView();
        const auto group = colours->currentGroup();
        if (qEnvironmentVariable(PhaseVariable) == QStringLiteral("arrange")) {
            QStringList expected = namesOf(*group);
            if (expected.size() < 6) {
                note(QStringLiteral("the default colours are missing"));
                return 1;
            }
            // The first colour over the left part of the fourth: it lands before it.
            const QRect fourth = grid->cellFrameAt(3);
            const bool moved = drag(browser, 0, QPoint(fourth.x() + fourth.width() / 4, fourth.center().y()), [&] {
                const QPixmap shown = browser.screen() ? browser.screen()->grabWindow(0) : browser.grab();
                (void)shown.save(folder.filePath(QStringLiteral("mid-drag.png")));
            });
            expected.move(0, 2);
            // The second colour out of the viewer, below it: deleted.
            const bool deleted =
                moved && drag(browser, 1, QPoint(grid->viewport()->width() / 2, grid->viewport()->height() + 60));
            expected.removeAt(1);
            if (!moved || !deleted || namesOf(*group) != expected) {
                note(QStringLiteral("arranged: %1\nexpected: %2").arg(namesOf(*group).join(", "), expected.join(", ")));
                status = 1;
            }
            QFile file(folder.filePath(ExpectedFile));
            if (!file.open(QIODevice::WriteOnly) || file.write(expected.join('\n').toUtf8()) < 0) status = 1;
            // Quitting saves the libraries.
            Error error;
            if (!KivPresetManager::sharedInstance()->saveAll(&error)) {
                note(QStringLiteral("saving failed: %1").arg(error.localizedDescription()));
                status = 1;
            }
        } else {
            QFile file(folder.filePath(ExpectedFile));
            const QStringList expected =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n') : QStringList();
            const QStringList shown = namesOf(*group);
            const int items = browser.presetViewerController()->numberOfItems();
            if (expected.isEmpty() || shown != expected || items != expected.size()) {
                note(QStringLiteral("found: %1\nexpected: %2").arg(shown.join(", "), expected.join(", ")));
                status = 1;
            }
            const QPixmap picture = browser.grab();
            (void)picture.save(folder.filePath(QStringLiteral("reopened.png")));
        }
    }
    KivPresetManager::resetSharedInstance();
    MainTimer::reset();
    return status;
}

// Starts this program as the run of `phase` with `home` as its home and XDG folders.
int runProgram(const QDir& home, const QDir& folder, const QString& phase) {
    return runDrivenProgram(home, {{QString::fromLatin1(PhaseVariable), phase},
                                   {QString::fromLatin1(FolderVariable), folder.absolutePath()}});
}

TEST(PresetBrowserEndToEnd, ArrangedByMouseAndFoundAsLeftAfterARestart) {
    const QDir home(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());
    const int arranged = runProgram(home, folder, QStringLiteral("arrange"));
    const int reopened = runProgram(home, folder, QStringLiteral("reopen"));
    // The screenshots stay beside the test's log.
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QString kept = QStringLiteral("presets_endtoend.") + name;
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(folder.filePath(name), kept)) << kept.toStdString();
    }
    QFile log(folder.filePath(LogFile));
    const QString said = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    EXPECT_EQ(arranged, 0) << said.toStdString();
    EXPECT_EQ(reopened, 0) << said.toStdString();
    EXPECT_TRUE(QFile::exists(QStringLiteral("presets_endtoend.mid-drag.png")));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(PhaseVariable)) return runPhase(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
