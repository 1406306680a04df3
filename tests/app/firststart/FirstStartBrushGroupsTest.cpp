// The first start with an empty user folder: the paint tool opens the bundle's
// "Sketching" brushes, the smudge tool "Smudge", the wet paint tool "Wet
// Painting" and the pencil "Basic", each as the bundle holds it, and a stroke
// with each group's first brush changes the picture. The test program is also
// the program: started with the drive variable set, it runs the real program
// on a picture of two colour bands and drives its window.
#include "FreshStarts.h"
#include "tests/app/WidgetTestMain.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVApplication.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/text/KivFontManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr const char* DriveVariable = "MORVESSAN_FIRSTSTART_DRIVE";  // the folder the run reports into
const QString Log = QStringLiteral("log.txt");
const QString Screenshot = QStringLiteral("FirstStartBrushGroups.window.png");

struct ToolGroup {
    const char* tool;
    const char* group;
    const char* firstBrush;
    double row;  // where on the picture its stroke runs, as a fraction of the height
};
const ToolGroup kToolGroups[] = {
    {"Paint", "Sketching", "Taper", 0.2},
    {"Smudge", "Smudge", "Basic Smudge", 0.4},
    {"Wet Paint", "Wet Painting", "Real Oil", 0.6},
    {"Pencil", "Basic", "Hard 1", 0.8},
};

class Drive {
public:
    Drive(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

    bool run() {
        window_.activateWindow();
        const auto documents = MVDocumentController::sharedDocumentController();
        if (!runEventsUntil([&] { return documents->activeMVDocument() && programIsIdle(mainView_); }))
            return fail("the picture named on the command line was not shown");
        // Nothing on the way to the picture read the desktop's font list, and
        // the tools' file, made in memory, is written once the picture is up.
        if (KivFontManager::hasSharedInstance()) return fail("the start read the desktop's font list");
        const QString toolsFile = KivPresetManager::sharedInstance()->toolsContainer()->appGroupFileURL().toLocalFile();
        if (!runEventsUntil([&] { return QFile::exists(toolsFile); }))
            return fail("the tools' file was not written after the picture showed");
        // Nothing of the user's own: the library has no group of its own yet.
        const auto library = KivBrushesPresetContainer::shared();
        if (!library) return fail("no brush library");
        if (!library->customGroupsDicts().empty()) return fail("the user folder already holds brush groups");

        for (const ToolGroup& entry : kToolGroups) {
            const QString tool = QString::fromLatin1(entry.tool), group = QString::fromLatin1(entry.group);
            const QString failure = pickFromToolColumn(mainView_, tool);
            if (!failure.isEmpty()) return fail(failure);
            if (!runEventsUntil([&] { return mainView_.activeTool() && mainView_.activeTool()->name() == tool; }))
                return fail(tool + " did not become the active tool");
            const auto current = library->currentGroup();
            if (!current || current->name() != group)
                return fail(QStringLiteral("the %1 tool opened %2, not %3")
                                .arg(tool, current ? current->name() : QStringLiteral("no group"), group));
            const auto bundled = library->groupWithURL(bundleGroupURL(*library, group));
            if (!bundled || bundled->count() == 0 || current->count() != bundled->count())
                return fail(QStringLiteral("%1 does not hold the bundle's brushes").arg(group));
            const auto first = std::dynamic_pointer_cast<KivBrushPresetItem>(current->itemAtIndex(0));
            if (!first || first->name() != QString::fromLatin1(entry.firstBrush))
                return fail(QStringLiteral("the first brush of %1 is %2").arg(group, first ? first->name() : "none"));
            if (!library->setBrushInCurrentTool(first)) return fail(tool + " took no brush");
            if (!paints(entry)) return false;
        }
        int turns = 0;
        (void)runEventsUntil([&] { return ++turns > 30; });
        saveScreen(window_, folder_.filePath(Screenshot));
        return true;
    }

private:
    static QUrl bundleGroupURL(const KivBrushesPresetContainer& library, const QString& name) {
        const QDir folder(QDir(KivPresetContainer::bundleResourcesDirectory()).filePath(QStringLiteral("Presets/Brushes")));
        return QUrl::fromLocalFile(folder.filePath(name + QLatin1Char('.') + library.fileExtension()));
    }

    // A stroke across both bands is one step to undo and changes the picture along it.
    bool paints(const ToolGroup& entry) {
        const auto document = MVDocumentController::sharedDocumentController()->activeMVDocument();
        const auto image = MVDocumentController::sharedDocumentController()->activeKivImage();
        if (!document || !image) return fail("no document");
        const auto undo = document->undoManager();
        const std::size_t steps = undo->undoCount();
        const QImage before = image->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
        drag(QPointF(0.15, entry.row), QPointF(0.85, entry.row));
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && programIsIdle(mainView_); }))
            return fail(QStringLiteral("the %1 stroke was not committed").arg(entry.group));
        const QImage after = image->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
        int changed = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y)) ++changed;
        if (changed < 20)
            return fail(QStringLiteral("the first brush of %1 changed %2 pixels").arg(entry.group).arg(changed));
        return true;
    }

    void drag(const QPointF& from, const QPointF& to) {
        constexpr int Steps = 40;
        send(QEvent::MouseButtonPress, onView(from), Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= Steps; ++step) {
            send(QEvent::MouseMove, onView(from + (to - from) * (static_cast<double>(step) / Steps)), Qt::NoButton,
                 Qt::LeftButton);
            nextFrame();
        }
        send(QEvent::MouseButtonRelease, onView(to), Qt::LeftButton, Qt::NoButton);
        nextFrame();
    }
    QPointF onView(const QPointF& fraction) const {
        const auto image = MVDocumentController::sharedDocumentController()->activeKivImage();
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(fraction.x() * image->size().width, fraction.y() * image->size().height));
        return QPointF(point.x, point.y);
    }
    void send(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        CanvasView* view = window_.canvasView();
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // A hand moves the mouse about once a frame.
    static void nextFrame() {
        QEventLoop loop;
        QTimer::singleShot(16, &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool fail(const QString& what) {
        logFailure(folder_.filePath(Log), window_, what);
        return false;
    }

    MainWindow& window_;
    MVMainViewController& mainView_;
    QDir folder_;
};

int drive(int argc, char** argv) {
    const QDir folder(qEnvironmentVariable(DriveVariable));
    return driveProgram(argc, argv, [folder](MainWindow& window, MVMainViewController& mainView) {
        return Drive(window, mainView, folder).run();
    });
}

TEST(FirstStartBrushGroups, EachBrushToolOpensItsBuiltinGroupAndPaints) {
    const QDir home(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());
    // Two bands, so a smudge has colours to carry.
    QImage bands(400, 300, QImage::Format_RGB32);
    bands.fill(QColor(230, 200, 40));
    QPainter(&bands).fillRect(200, 0, 200, 300, QColor(40, 80, 200));
    ASSERT_TRUE(bands.save(folder.filePath("Bands.png")));
    const int status =
        runDrivenProgram(home, {{QString::fromLatin1(DriveVariable), folder.absolutePath()}}, {folder.filePath("Bands.png")});
    QFile log(folder.filePath(Log));
    const QString said = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    EXPECT_EQ(status, 0) << said.toStdString();
    // The window as it ended, kept beside the test's log.
    QFile::remove(Screenshot);
    EXPECT_TRUE(QFile::copy(folder.filePath(Screenshot), Screenshot));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(DriveVariable)) return drive(argc, argv);
    if (qEnvironmentVariableIsSet(freshstarts::DriveVariable)) return freshstarts::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
