// A soft stroke painted with the default brush on a clear layer in the real
// window, part of it then selected and moved by whole pixels with the move
// tool. What the program shows right after the stroke is what the layer
// stores, and stays so once another tool is picked; the moved composite is the
// painted one with the selected part lifted and laid over the rest at the
// moved place, blended on the CPU here.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/OptionsBarDrag.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivTool.h"
#include "platform/UndoManager.h"
#include "tests/support/ImageComparison.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace endtoend {
namespace {

// The work is split between the driven window and the test, which meet only in a folder of files.
// The run clears a layer, paints, switches tools, selects a box and moves it, saving a picture at
// each stage and the measured move as text. The test starts the program, waits for its status,
// then loads the files, demands that the first three pictures agree exactly and works out the
// moved one itself. These file names are used by both halves, so a change here reaches both.
const QString SoftPainted = QStringLiteral("soft-painted.png");
const QString SoftPaintedLayer = QStringLiteral("soft-painted-layer.png");
const QString SoftSwitched = QStringLiteral("soft-switched.png");
const QString SoftMoved = QStringLiteral("soft-moved.png");
// The selected box and the move, in document pixels: "x y width height dx dy".
const QString SoftMove = QStringLiteral("soft-move.txt");

class SoftStrokeRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        if (!pick(QStringLiteral("Paint"))) return false;
        // Clearing comes before the undo count is read and before the stroke, so neither the old
        // pixels nor the clearing itself can affect what is measured.
        if (!clearActiveLayer()) return fail("the active layer is not a raster layer");
        mainView_.activeTool()->setColor(KivColorPresetItem::initWithRed(0.93, 0.66, 0.25));
        // The slider is found through the active tool's panel, so the paint tool must already be
        // picked.
        if (!dragBrushSize(mainView_, 60)) return fail("the paint tool has no size slider");
        const auto undo = image()->undoManager();
        const std::size_t steps = undo->undoCount();
        dragAcrossCanvas(onView(0.2, 0.3), onView(0.8, 0.6));
        // Waits for exactly one more undo step as well as for idle, since an idle program alone
        // would not show that the stroke was committed.
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the stroke was not committed");
        shot(QStringLiteral("01-painted"));
        // Composite and layer are saved at the same moment, before another tool is picked, so that
        // a difference between what is shown and what is stored right after the stroke is not
        // hidden by the switch.
        if (!save(composite(), SoftPainted) || !save(layerPicture(), SoftPaintedLayer)) return fail("no pictures");
        if (!pick(QStringLiteral("Move"))) return false;
        if (!save(composite(), SoftSwitched)) return fail("no composite");

        if (!pick(QStringLiteral("Select Rectangle"))) return false;
        // The box cuts the stroke, which runs from 0.2, 0.3 to 0.8, 0.6: the middle lies inside
        // and both ends outside. The move therefore has pixels to lift and pixels to leave behind.
        dragAcrossCanvas(onView(0.3, 0.3), onView(0.7, 0.7));
        if (!runEventsUntil([&] { return image()->select() && image()->select()->hasSelection() && idle(); }))
            return fail("the dragged box selected nothing");
        // Must be read before the drag, because the bounds are read again afterwards and the
        // difference is the move.
        const CGRect box = maskBounds();
        if (!pick(QStringLiteral("Move"))) return false;
        // Counted anew after selecting, so that steps added since the stroke do not count as the
        // move.
        const std::size_t selected = undo->undoCount();
        const CGSize size = image()->size();
        const auto canvas = mainView_.shownCanvas()->canvas();
        // The drag starts at a whole document pixel inside the box and ends 64 right and 32 down
        // from it, also in document pixels, whatever the zoom of the view.
        const CGPoint centre = CGPointMake(std::round(size.width / 2), std::round(size.height / 2));
        const CGPoint from = canvas->convertPointFromDocumentSpace(centre);
        const CGPoint to = canvas->convertPointFromDocumentSpace(CGPointMake(centre.x + 64, centre.y + 32));
        dragAcrossCanvas(QPointF(from.x, from.y), QPointF(to.x, to.y));
        if (!runEventsUntil([&] { return undo->undoCount() == selected + 1 && idle(); }))
            return fail("the drag moved nothing");
        shot(QStringLiteral("02-moved"));
        // The move is measured from the mask and not assumed to be 64, 32, so the test's expected
        // picture follows the distance the selection really went.
        const CGRect moved = maskBounds();
        if (!save(composite(), SoftMoved)) return fail("no composite");
        QFile text(folder_.filePath(SoftMove));
        if (!text.open(QIODevice::WriteOnly)) return fail("cannot write the move");
        // The test splits this text at the spaces and reads the numbers by position, so order and
        // separator must match there. On a 1000 x 800 document an exact drag would give "300 240
        // 400 320 64 32".
        text.write(QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(box.origin.x).arg(box.origin.y).arg(box.size.width).arg(box.size.height)
                       .arg(moved.origin.x - box.origin.x).arg(moved.origin.y - box.origin.y)
                       .toUtf8());
        return true;
    }

private:

    // Gives null both when no image is shown and when the active layer is of another kind; callers
    // have to test for it.
    static std::shared_ptr<KivLayer3> layer() {
        const auto shown = image();
        return shown ? std::dynamic_pointer_cast<KivLayer3>(shown->layerTypeActiveLayer()) : nullptr;
    }

    // Without a mask the result is CGRectNull, not an empty box at the origin.
    static CGRect maskBounds() {
        const auto& mask = image()->selectable();
        return mask ? mask->contentBoundsInDocumentSpace() : CGRectNull;
    }

    bool pick(const QString& tool) {
        if (const QString failure = pickFromToolColumn(mainView_, tool); !failure.isEmpty()) return fail(failure);
        // The tool's name can change before the program has finished reacting, so both the name
        // and idle() are awaited.
        return runEventsUntil([&] { return mainView_.activeTool() && mainView_.activeTool()->name() == tool && idle(); }) ||
               fail(tool + " did not become active");
    }

    // Clear pixels, so the stroke's edge is what the layer stores.
    bool clearActiveLayer() {
        const auto target = layer();
        if (!target || !target->contentBuffer()) return false;
        const int width = int(image()->size().width), height = int(image()->size().height);
        // Four zero bytes a pixel make colour and alpha zero. The product is computed in size_t to
        // avoid int overflow on large documents.
        const std::vector<uint8_t> bytes(std::size_t(width) * height * 4, 0);
        target->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                               CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                               CGPointMake(0, 0));
        // The zeros were loaded straight into the buffer of level 1, so what was derived from the
        // old pixels, such as bounds, other mipmap levels and the image's graph, has to be marked
        // stale before the wait for idle.
        target->invalidateContentBounds();
        target->dirtyAllMipmapNodes();
        target->changed();
        image()->invalidateGraph();
        return runEventsUntil([&] { return idle(); });
    }

    static QImage composite() { return image()->exportOSImage().convertToFormat(QImage::Format_RGBA8888); }

    static QImage layerPicture() {
        const auto shown = layer();
        if (!shown || !shown->contentBuffer()) return {};
        return shown->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    // The .png suffix selects the format, and PNG is lossless, so the test can compare bytes
    // exactly. A null picture or a failed write gives false.
    bool save(const QImage& picture, const QString& name) { return picture.save(folder_.filePath(name)); }

    QPointF onView(double x, double y) const {
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(x * image()->size().width, y * image()->size().height));
        return QPointF(point.x, point.y);
    }
};

}  // namespace

bool driveSoftStroke(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return SoftStrokeRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

// Premultiplied bytes, in which pixels of next to no alpha weigh next to nothing.
std::vector<uint8_t> premultipliedBytes(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> bytes;
    bytes.reserve(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        // Rows are fetched one by one because a QImage may pad its scan lines; the resulting
        // vector has no padding.
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            const uchar* p = row + 4 * x;
            // A value of 200 at alpha 128 becomes 100. At alpha 1, values of 200 and 140 both
            // become 1, so a colour difference that nobody could see does not fail the comparison.
            for (int c = 0; c < 3; ++c) bytes.push_back(uint8_t(std::lround(p[c] * p[3] / 255.0)));
            bytes.push_back(p[3]);
        }
    }
    return bytes;
}

TEST(MainViewEndToEnd, ASoftStrokeShowsAsTheLayerStoresItAndMovesByWholePixelsUnchanged) {
    const QDir home(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());
    const int status = runDrivenProgram(home, {{QString::fromLatin1(endtoend::PhaseVariable), endtoend::SoftStrokePhase},
                                               {QString::fromLatin1(endtoend::FolderVariable), folder.absolutePath()}});
    // The screenshots are copied before the status is asserted, so they are kept for a failed run
    // too. QFile::copy does not overwrite, hence the removal of the earlier copy.
    for (const QString& name : folder.entryList({QStringLiteral("*") + endtoend::WindowSuffix}, QDir::Files)) {
        const QString kept = QStringLiteral("SoftStrokeInTheWindow.") + name;
        QFile::remove(kept);
        QFile::copy(folder.filePath(name), kept);
    }
    QFile log(folder.filePath(endtoend::Log));
    // The message is evaluated only when the assertion fails, so the log is opened just in that
    // case.
    ASSERT_EQ(status, 0) << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string());

    const QImage painted(folder.filePath(endtoend::SoftPainted));
    const QImage stored(folder.filePath(endtoend::SoftPaintedLayer));
    const QImage switched(folder.filePath(endtoend::SoftSwitched));
    const QImage moved(folder.filePath(endtoend::SoftMoved));
    ASSERT_FALSE(painted.isNull());
    // One width and height index all the byte arrays below, so equal sizes are asserted and not
    // merely expected.
    ASSERT_EQ(stored.size(), painted.size());
    ASSERT_EQ(switched.size(), painted.size());
    ASSERT_EQ(moved.size(), painted.size());
    const int W = painted.width(), H = painted.height();
    const auto shown = premultipliedBytes(painted);
    int edge = 0;
    // Starts at the first alpha byte and steps by one pixel. Alphas 1 to 63 count as soft edge; 0
    // and 64 do not.
    for (std::size_t i = 3; i < shown.size(); i += 4) edge += shown[i] > 0 && shown[i] < 64;
    // Guards the comparisons below, which two empty pictures or a hard-edged stroke would pass
    // without showing anything about soft pixels.
    EXPECT_GT(edge, 500) << "the stroke has a soft edge";

    // The layer alone over nothing: shown and stored agree to the byte.
    EXPECT_TRUE(testsupport::rgbaImagesNear(QStringLiteral("SoftStroke.stored"), premultipliedBytes(stored), shown, W, H, 0));
    // No tolerance here either: picking another tool must not change a single premultiplied byte
    // of the composite.
    EXPECT_TRUE(testsupport::rgbaImagesNear(QStringLiteral("SoftStroke.switched"), premultipliedBytes(switched), shown, W,
                                            H, 0));

    QFile text(folder.filePath(endtoend::SoftMove));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList numbers = QString::fromUtf8(text.readAll()).split(QLatin1Char(' '));
    ASSERT_EQ(numbers.size(), 6);
    const QRect box(int(numbers[0].toDouble()), int(numbers[1].toDouble()), int(numbers[2].toDouble()),
                    int(numbers[3].toDouble()));
    const int dx = int(numbers[4].toDouble()), dy = int(numbers[5].toDouble());
    ASSERT_FALSE(box.isEmpty());
    // With no move the expected picture would be the painted one again, and the last comparison
    // would say nothing.
    ASSERT_TRUE(dx != 0 || dy != 0) << "the selection moved";
    // The painted picture without the box, the box's pixels over it at the moved place.
    std::vector<uint8_t> expected(shown.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (std::size_t(y) * W + x) * 4;
            double under[4] = {0, 0, 0, 0}, over[4] = {0, 0, 0, 0};
            // Pixels inside the box stay at zero here, which is the hole left where the selection
            // was lifted.
            if (!box.contains(x, y))
                for (int c = 0; c < 4; ++c) under[c] = shown[i + c];
            // Works backwards from the destination: with a move of 64, 32 the pixel 100, 90 takes
            // its value from 36, 58. Testing the source against the box keeps j inside the array
            // as long as the box lies within the picture.
            if (box.contains(x - dx, y - dy)) {
                const std::size_t j = (std::size_t(y - dy) * W + (x - dx)) * 4;
                for (int c = 0; c < 4; ++c) over[c] = shown[j + c];
            }
            // Source-over for premultiplied values, so the same formula serves colour and alpha.
            // An upper value of 40 with alpha 64 over 100 gives 40 + 100 * (1 - 64 / 255), about
            // 114.9, stored as 115. Where nothing was moved, over is zero and under passes
            // unchanged.
            for (int c = 0; c < 4; ++c) expected[i + c] = uint8_t(std::lround(over[c] + under[c] * (1 - over[3] / 255.0)));
        }
    // One level is allowed, unlike above, because this picture is blended here from bytes already
    // rounded by the premultiplication, and rounded once more.
    EXPECT_TRUE(testsupport::rgbaImagesNear(QStringLiteral("SoftStroke.moved"), premultipliedBytes(moved), expected, W, H, 1));
}

}  // namespace
