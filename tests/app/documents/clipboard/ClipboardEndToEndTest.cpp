// The program's menus over the real clipboard of the X server: "To Clipboard"
// leaves one PNG image of the composite, "New From Clipboard" makes a document
// equal to an image the test put there, and an image over the pixel limit
// becomes a rescaled document with its notice but is refused as a layer; a
// picture picked in the pictures folder becomes a layer and To Photos (JPEG)
// writes the document there. The test program is also the program: started
// with the drive variable set, it runs the real program and drives its window.
#include "tests/app/WidgetTestMain.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"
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
#include <QFileDialog>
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

        // The pictures folder: a picked PNG becomes a layer, undone in one step
        // "Import Photo"; To Photos (JPEG) writes the picture there.
        KivStorageManager::sharedInstance().setMaxImagePixels(100000000);
        const QDir pictures(qEnvironmentVariable("XDG_PICTURES_DIR"));
        if (!choose("Add Layer From Photos...")) return false;
        QFileDialog* dialog = nullptr;
        if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; }))
            return fail("Add Layer From Photos... showed no dialog");
        if (QDir(dialog->directory()).canonicalPath() != pictures.canonicalPath())
            return fail("the dialog does not show the pictures folder");
        dialog->selectFile(pictures.filePath("Square.png"));
        static_cast<QDialog*>(dialog)->accept();
        if (!runEventsUntil([&] { return rescaled->allLayers().size() == layers + 1 && programIsIdle(mainView_); }))
            return fail("the picked picture was not added as a layer");
        const auto undo = documents->activeMVDocument()->imageUndoManager();
        if (!undo || undoTitle(*undo) != std::optional<QString>(QStringLiteral("Import Photo")))
            return fail("the layer's step is not Import Photo but " + undoTitle(*undo).value_or("none"));
        undo->undo();
        if (!runEventsUntil([&] { return rescaled->allLayers().size() == layers && programIsIdle(mainView_); }))
            return fail("one undo did not take the picked layer away");
        if (!choose("To Photos (JPEG)")) return false;
        if (!runEventsUntil([&] { return !pictures.entryList({"*.jpg"}).isEmpty() && programIsIdle(mainView_); }))
            return fail("To Photos (JPEG) wrote no JPEG into the pictures folder");

        int turns = 0;
        (void)runEventsUntil([&] { return ++turns > 30; });
        saveScreen(window_, folder_.filePath(Screenshot));
        return true;
    }

private:
    static QFileDialog* shownDialog() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    }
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
    const QDir pictures(home.filePath("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures.path()));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {"-size", "12x10", "xc:yellow", pictures.filePath("Square.png")}),
              0);
    const int status = runDrivenProgram(home,
                                        {{QString::fromLatin1(DriveVariable), folder.absolutePath()},
                                         {QStringLiteral("XDG_PICTURES_DIR"), pictures.absolutePath()}},
                                        {folder.filePath("Gradient.png")});
    QFile log(folder.filePath(Log));
    const QString said = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    EXPECT_EQ(status, 0) << said.toStdString();
    // ImageMagick reads the JPEG at the document's size (the rescaled 40x30 one).
    const QStringList written = pictures.entryList({"*.jpg"});
    ASSERT_EQ(written.size(), 1);
    QProcess identify;
    identify.start(QStringLiteral("identify"), {"-format", "%m %wx%h", pictures.filePath(written.front())});
    ASSERT_TRUE(identify.waitForFinished(60000));
    EXPECT_EQ(identify.readAllStandardOutput().trimmed().toStdString(), "JPEG 40x30");
    // The window as it ended, kept beside the test's log.
    QFile::remove(Screenshot);
    EXPECT_TRUE(QFile::copy(folder.filePath(Screenshot), Screenshot));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(DriveVariable)) return drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
