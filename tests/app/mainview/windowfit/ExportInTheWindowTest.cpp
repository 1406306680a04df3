// Exports from the real window. A black box on a clear document goes out as
// JPEG (the clear parts white, the box black, in the file and in the share
// step's preview) and as TIFF, each stating the document's resolution as
// ImageMagick's identify and exiftool read it. Then an opaque white layer
// hides the box and the PNG's preview shows white, as the file does. The
// formats screen shows all six formats, whole, inside the screen.
#include "WindowFitScript.h"
#include "WindowFitSteps.h"

#include "app/export/MVExportViewController.h"
#include "app/export/MVFormatCollectionCell.h"
#include "app/export/MVShareViewController.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace windowfit {
namespace {

// Drives the export screen in a fixed order: run draws the box, jpegAndTiff checks it over clear
// ground, and hiddenUnderWhite then covers it, so the two checks can't be swapped. The helpers
// share box_, the area that must be black, and exporter_, the export screen now open. Each step
// returns false on failure, which stops the steps after it.
class ExportRun : public WindowFitSteps {
public:
    using WindowFitSteps::WindowFitSteps;

    bool run() {
        if (!startWithDocument() || !windowFitsTheScreen("at start")) return false;
        // The box is half the document each way and centred, rounded to whole pixels. In a
        // document of 800 by 600 it starts at 200, 150 and measures 400 by 300, which leaves the
        // corner tested below well outside it.
        const CGSize size = image()->size();
        box_ = CGRectMake(std::round(size.width / 4), std::round(size.height / 4), std::round(size.width / 2),
                          std::round(size.height / 2));
        // Everything is selected and cleared first, so that the area around the box is
        // transparent. Otherwise a white background in the document would pass the JPEG check
        // without the export having turned clear parts white.
        if (!choose(QStringLiteral("Select"), QStringLiteral("All")) || !choose(QStringLiteral("Edit"), QStringLiteral("Clear")) ||
            !choose(QStringLiteral("Select"), QStringLiteral("Deselect")) || !fillBox(box_, true))
            return false;
        if (qAlpha(composite().pixel(0, 0)) != 0) return fail("Edit > Clear left the corner opaque");
        return jpegAndTiff() && hiddenUnderWhite();
    }

private:
    // Both formats are written from one opening of the export screen. The JPEG is checked for
    // resolution and pixels, in the file and in the preview, the TIFF for resolution alone.
    bool jpegAndTiff() {
        if (!openExport() || !formatsFit()) return false;
        shot(QStringLiteral("01-formats"));
        if (!chooseFormat(MVExportViewController::JPEG)) return false;
        const QString jpeg = exporter_->fileURL().toLocalFile();
        if (!statesTheResolution(jpeg)) return false;
        // JPEG is lossy, so the file may stray by 24 gray levels from pure black or white. The
        // preview below is allowed no difference.
        if (!boxOverWhite(QImage(jpeg), 24, "the JPEG")) return false;
        if (!next()) return false;
        if (!boxOverWhite(exporter_->shareViewController()->previewImage(), 0, "the JPEG's preview")) return false;
        shot(QStringLiteral("02-jpeg-preview"));
        // Back leaves the share step, so that the format list can be clicked again for the TIFF.
        QTest::mouseClick(exporter_->shareViewController()->backButton(), Qt::LeftButton);
        if (!chooseFormat(MVExportViewController::TIFF)) return false;
        if (!statesTheResolution(exporter_->fileURL().toLocalFile())) return false;
        return closeExport();
    }

    // Needs the box from run still in the layer below. The white fill covers the whole document,
    // so a preview that shows any black was not made from the composite.
    bool hiddenUnderWhite() {
        if (!choose(QStringLiteral("Layer"), QStringLiteral("Add Empty Layer"))) return false;
        const CGSize size = image()->size();
        if (!fillBox(CGRectMake(0, 0, size.width, size.height), false)) return false;
        const QImage expected = composite();
        if (!openExport() || !chooseFormat(MVExportViewController::PNG) || !next()) return false;
        const QImage preview = exporter_->shareViewController()->previewImage();
        shot(QStringLiteral("03-png-preview-hidden-box"));
        // The composite is white all over: so must its (smaller) preview be.
        const QImage shown = preview.scaled(expected.size()).convertToFormat(QImage::Format_ARGB32);
        // Each pixel must match exactly. That works because scaled without a mode picks the
        // nearest pixel and blends nothing, so enlarging an all-white preview keeps it all white.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != expected.pixel(x, y))
                    return fail(QStringLiteral("the preview differs from the composite at %1, %2").arg(x).arg(y));
        return closeExport();
    }

    bool openExport() {
        if (!choose(QStringLiteral("File"), QStringLiteral("Export..."))) return false;
        // Forgets the screen of an earlier export. The wait below tests only the pointer and the
        // number of formats, so an old hidden screen could end it before the new one appears.
        exporter_ = nullptr;
        if (!runEventsUntil([&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* shown = dynamic_cast<MVExportViewController*>(widget); shown && shown->isVisible())
                        exporter_ = shown;
                return exporter_ && exporter_->formatArray().size() == 6;
            }))
            return fail("File > Export... showed no formats");
        return true;
    }

    // All six tiles in the list's view without scrolling, each title whole,
    // "Next" named, and the screen inside the display.
    bool formatsFit() {
        QListWidget* list = exporter_->formatCollectionView();
        if (!screenRect().contains(globalRect(*exporter_)))
            return fail("the export screen is " + text(globalRect(*exporter_)) + ", beyond the screen");
        // A scroll bar whose maximum is 0 has nowhere to go, so the whole list fits its view in
        // height.
        if (list->verticalScrollBar()->maximum() > 0) return fail("the formats need scrolling");
        for (int row = 0; row < list->count(); ++row) {
            const QRect tile = list->visualItemRect(list->item(row));
            if (!list->viewport()->rect().contains(tile))
                return fail(QStringLiteral("format %1 is out of view at %2").arg(row).arg(text(tile)));
            const QLabel* title = exporter_->cellForFormat(row)->title();
            const QFontMetrics metrics(title->font());
            // Words are measured one by one, because a title may wrap at its spaces. A title of
            // two words therefore passes when the longer one fits the label's width, even if both
            // together don't.
            for (const QString& word : title->text().split(' '))
                if (metrics.horizontalAdvance(word) > title->contentsRect().width())
                    return fail("the title " + title->text() + " is cut");
        }
        if (exporter_->doneButton()->text() != QStringLiteral("Next")) return fail("the Next button has no name");
        return true;
    }

    // The format's number is also used as its row, so the list must keep the order of the format
    // constants.
    bool chooseFormat(int format) {
        QListWidget* list = exporter_->formatCollectionView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(format)).center());
        // An enabled Next alone could still belong to the format chosen before, so the type must
        // match too. Callers read fileURL only after this wait.
        if (!runEventsUntil([&] { return exporter_->doneButton()->isEnabled() && exporter_->formatType() == format; }))
            return fail(QStringLiteral("format %1 was not written").arg(format));
        return true;
    }

    bool next() {
        QTest::mouseClick(exporter_->doneButton(), Qt::LeftButton);
        MVShareViewController* share = exporter_->shareViewController();
        if (!share || !runEventsUntil([&] { return share->isVisible(); })) return fail("Next showed no share step");
        return true;
    }

    bool closeExport() {
        QTest::mouseClick(exporter_->cancelButton(), Qt::LeftButton);
        // The QPointer turns null if the screen is deleted, so a destroyed screen and a hidden one
        // both count as closed.
        return runEventsUntil([&] { return !exporter_ || !exporter_->isVisible(); }) || fail("Cancel left the export screen");
    }

    // Gives the program's trimmed output, or an empty string when it can't start, runs longer than
    // 60 seconds or exits with an error. Callers must treat empty as a failure.
    QString tool(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // ImageMagick's density and exiftool's resolution tags are the document's.
    bool statesTheResolution(const QString& path) {
        const int expected = resolution();
        const QString density = tool(QStringLiteral("identify"),
                                     {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-format"),
                                      QStringLiteral("%x %y"), path});
        // Empty output needs no test of its own here: split still yields one empty value, which
        // reads as 0 and is too far from the expected number. Half a unit is left for rounding, so
        // with 300 expected 299.6 passes and 299 fails.
        for (const QString& value : density.split(' '))
            if (std::abs(value.toDouble() - expected) > 0.5)
                return fail(QStringLiteral("identify reads %1 pixels per inch in %2, not %3").arg(density, path).arg(expected));
        // With -s3 exiftool prints bare values, one a line, and with -n it prints them as plain
        // numbers, so each line can be parsed directly.
        const QString tags = tool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"),
                                                               QStringLiteral("-XResolution"), QStringLiteral("-YResolution"), path});
        if (tags.isEmpty()) return fail("exiftool reads no resolution in " + path);
        for (const QString& value : tags.split('\n'))
            if (std::abs(value.toDouble() - expected) > 0.5)
                return fail(QStringLiteral("exiftool reads %1 in %2, not %3").arg(value, path).arg(expected));
        return true;
    }

    // Black inside the box, white outside, within `tolerance` (away from the box's edges).
    bool boxOverWhite(const QImage& picture, int tolerance, const char* what) {
        // A preview may be smaller than the document: it is compared at the document's size.
        const QSize size(int(image()->size().width), int(image()->size().height));
        // Compares the proportions by cross-multiplying, which leaves room for one row of
        // rounding. For a document of 800 by 600, a preview of 400 by 301 differs by 800 and
        // passes, while 400 by 302 differs by 1600 and fails.
        if (picture.isNull() || std::abs(picture.width() * size.height() - picture.height() * size.width()) > size.width())
            return fail(QStringLiteral("%1 is %2").arg(QLatin1String(what), text(picture.rect())));
        const QImage shown = picture.scaled(size).convertToFormat(QImage::Format_ARGB32);
        const QRect inside = QRect(int(box_.origin.x), int(box_.origin.y), int(box_.size.width), int(box_.size.height));
        // Every third pixel each way is enough to find a wrong area and keeps the loop short.
        for (int y = 0; y < shown.height(); y += 3)
            for (int x = 0; x < shown.width(); x += 3) {
                const QPoint at(x, y);
                // Skips a band of 8 pixels on both sides of the box's edges, where compression and
                // scaling mix black and white. With the left edge at 200, columns 192 to 207 are
                // left out along the box's height.
                if (inside.adjusted(-8, -8, 8, 8).contains(at) && !inside.adjusted(8, 8, -8, -8).contains(at)) continue;
                const int expected = inside.contains(at) ? 0 : 255;
                const QRgb p = shown.pixel(at);
                // Alpha must be full as well, since a transparent pixel could have any gray value
                // beneath it.
                if (qAlpha(p) != 255 || std::abs(qGray(p) - expected) > tolerance)
                    return fail(QStringLiteral("%1 has %2 at %3, %4 where %5 belongs")
                                    .arg(QLatin1String(what), QColor::fromRgba(p).name(QColor::HexArgb))
                                    .arg(x)
                                    .arg(y)
                                    .arg(expected ? QStringLiteral("white") : QStringLiteral("black")));
            }
        return true;
    }

    // In document pixels; run sets it before any check reads it.
    CGRect box_{};
    // Not owned: the pointer clears itself when the application deletes the screen.
    QPointer<MVExportViewController> exporter_;
};

}  // namespace

bool driveExport(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return ExportRun(window, mainView, folder).run();
}

}  // namespace windowfit

namespace {

// The checks happen in the driven run, which reports back through its status. The log is printed
// only when that status isn't 0.
TEST(WindowFit, ExportsHoldTheCompositeOverWhiteAtTheDocumentsResolutionAndThePreviewShowsIt) {
    QString log;
    const int status = runPhaseKeepingScreenshots(windowfit::PhaseVariable, windowfit::ExportPhase,
                                                  windowfit::FolderVariable, windowfit::WindowSuffix, windowfit::Log,
                                                  QStringLiteral("ExportInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
