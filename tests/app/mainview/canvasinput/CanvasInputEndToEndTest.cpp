#include "CanvasInputScript.h"
#include "tests/app/mainview/DrivenRun.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One driven run of the program in its own home, reporting into `folder`.
int runProgram(const QDir& home, const QDir& folder) {
    return runDrivenProgram(home, {{QString::fromLatin1(canvasinputdrive::FolderVariable), folder.absolutePath()}});
}

QString textOf(const QDir& folder, const QString& name) {
    QFile file(folder.filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Whether some pixel within `radius` of the point is painted (darker than the white page).
bool paintedNear(const QImage& image, double x, double y, double radius) {
    for (int py = static_cast<int>(std::floor(y - radius)); py <= static_cast<int>(std::ceil(y + radius)); ++py) {
        for (int px = static_cast<int>(std::floor(x - radius)); px <= static_cast<int>(std::ceil(x + radius)); ++px) {
            if (!image.rect().contains(px, py) || std::hypot(px + 0.5 - x, py + 0.5 - y) > radius) continue;
            if (qGray(image.pixel(px, py)) < 128) return true;
        }
    }
    return false;
}

// The program under the X server, driven through the server's own input: the
// pan, zoom and rotate tools with the mouse, the view keys, a zig-zag whose
// moves all wait in the window system's queue at once, the heal tool telling
// a mouse user how to pick its source, then three clone strokes (one in the
// Multiply mode) and a heal stroke checked against the pixels they copy and
// undone and redone exactly.
// Each step's window is kept beside the test's log.
TEST(CanvasInputEndToEnd, TheMouseAndKeyboardNavigateAndPaintQuickStrokesAndTheHealToolNamesTheClick) {
    const QDir home(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());

    const int status = runProgram(home, folder);
    for (const QString& step : canvasinputdrive::steps() + QStringList{QStringLiteral("failed")}) {
        const QString kept = QStringLiteral("CanvasInputEndToEnd.%1.png").arg(step);
        QFile::remove(kept);
        if (QFileInfo::exists(folder.filePath(step + QStringLiteral(".png")))) {
            EXPECT_TRUE(QFile::copy(folder.filePath(step + QStringLiteral(".png")), kept));
        }
    }
    ASSERT_EQ(status, 0) << textOf(folder, canvasinputdrive::Log).toStdString();

    // Every corner of the quick zig-zag is painted: no move was merged away.
    const QImage painted(folder.filePath(canvasinputdrive::ZigzagComposite));
    QFile::remove(QStringLiteral("CanvasInputEndToEnd.zigzag-composite.png"));
    EXPECT_TRUE(QFile::copy(folder.filePath(canvasinputdrive::ZigzagComposite),
                            QStringLiteral("CanvasInputEndToEnd.zigzag-composite.png")));
    ASSERT_FALSE(painted.isNull());
    const double tolerance = textOf(folder, canvasinputdrive::ZigzagTolerance).trimmed().toDouble();
    ASSERT_GT(tolerance, 0.0);
    const QStringList vertices =
        textOf(folder, canvasinputdrive::ZigzagVertices).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int corners = 0;
    for (const QString& vertex : vertices) {
        const QStringList xy = vertex.split(QLatin1Char(' '));
        ASSERT_EQ(xy.size(), 2) << vertex.toStdString();
        const double x = xy[0].toDouble();
        const double y = xy[1].toDouble();
        EXPECT_TRUE(paintedNear(painted, x, y, tolerance)) << "corner " << corners << " at " << x << ", " << y;
        ++corners;
    }
    EXPECT_EQ(corners, static_cast<int>(canvasinputdrive::zigzag().size()));

    // The polygon closed on its first dot: its closing side is painted.
    const QImage polygon(folder.filePath(canvasinputdrive::PolygonComposite));
    QFile::remove(QStringLiteral("CanvasInputEndToEnd.polygon-composite.png"));
    EXPECT_TRUE(QFile::copy(folder.filePath(canvasinputdrive::PolygonComposite),
                            QStringLiteral("CanvasInputEndToEnd.polygon-composite.png")));
    ASSERT_FALSE(polygon.isNull());
    const auto& c = canvasinputdrive::PolygonCorners;
    for (const QPointF& along : {(c[0] + c[1]) / 2, (c[1] + c[2]) / 2, (c[2] + c[0]) / 2})
        EXPECT_TRUE(paintedNear(polygon, along.x() * polygon.width(), along.y() * polygon.height(), 4.0))
            << "side middle at " << along.x() << ", " << along.y();
}

}  // namespace
