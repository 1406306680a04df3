// The program's menus over the real clipboard of the X server: "To Clipboard"
// leaves one PNG image of the composite, "New From Clipboard" makes a document
// equal to an image the test put there, and an image over the pixel limit
// becomes a rescaled document with its notice but is refused as a layer. The
// test program is also the program: started with the drive variable set, it
// runs the real program and drives its window.
#include "tests/app/WidgetTestMain.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVApplication.h"
#include "app/mainview/MVMainViewController.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVRootMenuBar.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivImage3.h"
#include "engine/storage/KivStorageManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr const char* DriveVariable = "MORVESSAN_CLIPBOARD_DRIVE";  // the folder the run reports into
const QString Log = QStringLiteral("log.txt");
const QString Screenshot = QStringLiteral("DocumentsClipboardEndToEnd.window.png");

QImage rgba(const QImage& image) { return image.convertToFormat(QImage::Format_RGBA8888); }

// A picture whose every pixel differs from its neighbours.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor(x * 4 % 256, y * 6 % 256, (x ^ y) % 256));
    return image;
}

class Drive {
public:
    Drive(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

    bool run() {
        window_.activateWindow();
        const auto documents = MVDocumentController::sharedDocumentController();
        if (!runEventsUntil([&] { return documents->activeMVDocument() && programIsIdle(mainView_); }))
            return fail("the picture named on the command line was not shown");
        const auto first = documents->activeKivImage();

        // Quick Export > To Clipboard: one image representation, the composite as PNG.
        if (!choose("To Clipboard")) return false;
        if (!runEventsUntil([&] { return programIsIdle(mainView_) && clipboardFormats().contains("image/png"); }))
            return fail("To Clipboard put no PNG on the clipboard");
        const QStringList images = clipboardFormats().filter(QStringLiteral("image/"));
        if (images != QStringList{QStringLiteral("image/png")})
            return fail("the clipboard holds other images too: " + clipboardFormats().join(' '));
        const QImage copied = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG");
        if (rgba(copied) != rgba(first->getOSImageWithMaxSize(first->size(), 1)))
            return fail("the clipboard's PNG is not the composite");

        // An image the test sets becomes a new document equal to it.
        const QImage set = pattern(50, 40);
        QGuiApplication::clipboard()->setImage(set);
        if (!choose("New From Clipboard")) return false;
        if (!runEventsUntil([&] { return documents->activeKivImage() != first && programIsIdle(mainView_); }))
            return fail("New From Clipboard made no document");
        const auto made = documents->activeKivImage();
        if (rgba(made->getOSImageWithMaxSize(made->size(), 1)) != rgba(set))
            return fail("the document made from the clipboard differs from its image");

        // Over the pixel limit: a rescaled document with the 107 notice...
        KivStorageManager::sharedInstance().setMaxImagePixels(1200);
        QGuiApplication::clipboard()->setImage(pattern(80, 60));
        if (!choose("New From Clipboard")) return false;
        if (!acknowledge("Image rescaled")) return fail("the rescaled document came without its notice");
        const auto rescaled = documents->activeKivImage();
        if (rescaled == made || rescaled->size() != CGSizeMake(40, 30))
            return fail("the oversized image did not become a 40x30 document");
        // ...and refused as a layer with 106.
        const auto layers = rescaled->allLayers().size();
        if (!choose("Add Layer From Clipboard")) return false;
        if (!acknowledge("Import Error")) return fail("the oversized layer was not refused with its alert");
        if (rescaled->allLayers().size() != layers) return fail("the oversized image was added as a layer");

        int turns = 0;
        (void)runEventsUntil([&] { return ++turns > 30; });
        saveScreen(window_, folder_.filePath(Screenshot));
        return true;
    }

private:
    static QStringList clipboardFormats() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    }
    // Runs the row of the window's own menus, as the menu bar does.
    bool choose(const QString& title) {
        const auto item = mainView_.menuBar() ? mainView_.menuBar()->model()->main()->itemForName(title) : nullptr;
        if (!item) return fail("no menu row " + title);
        if (!item->isEnabled()) return fail("the menu row " + title + " is disabled");
        item->execute();
        return true;
    }
    // Waits for the alert so titled and presses its button.
    bool acknowledge(const QString& title) {
        MVProgressAlert* shown = nullptr;
        const bool up = runEventsUntil([&] {
            MVAppController* app = MVAppController::sharedInstance();
            for (MVProgressAlert* alert : app ? app->progressAlerts() : std::vector<MVProgressAlert*>{})
                if (alert->title() == title && alert->button() && alert->isVisible()) shown = alert;
            return shown != nullptr;
        });
        if (!up) return false;
        QTest::mouseClick(shown->button(), Qt::LeftButton);
        return runEventsUntil([&] { return programIsIdle(mainView_); });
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

TEST(DocumentsClipboardEndToEnd, TheClipboardCarriesPicturesInAndOutOfDocuments) {
    const QDir home(testsupport::makeTemporaryDirectory());
    const QDir folder(testsupport::makeTemporaryDirectory());
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {"-size", "64x48", "gradient:red-blue", folder.filePath("Gradient.png")}),
              0);
    const int status = runDrivenProgram(home, {{QString::fromLatin1(DriveVariable), folder.absolutePath()}},
                                        {folder.filePath("Gradient.png")});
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
    return testsupport::runWidgetTests(argc, argv);
}
