#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

// What the driven run of the canvas input test does and leaves behind.
namespace canvasinputdrive {

// Set to the folder a run reports into, the variable makes the test program a
// driven run of the program.
inline constexpr const char* FolderVariable = "MORVESSAN_CANVAS_INPUT_FOLDER";

inline const QString Log = QStringLiteral("log.txt");
// The composite after the quick zig-zag, and its vertices in document pixels, one "x y" a line.
inline const QString ZigzagComposite = QStringLiteral("zigzag-composite.png");
inline const QString ZigzagVertices = QStringLiteral("zigzag-vertices.txt");
// How far a vertex may lie from the paint, in document pixels, written by the
// run: the pencil's radius and 8 screen points (the tool leaves out samples
// closer together than 5 points and its curves round the corners a little). A
// stroke whose moves were merged misses corners by a good part of the
// zig-zag's height.
inline const QString ZigzagTolerance = QStringLiteral("zigzag-tolerance.txt");

// The window as each step left it, in order: "<step>.png" in the folder (the
// clone and heal strokes' also leave the composite they made).
inline const QStringList& steps() {
    static const QStringList all{QStringLiteral("start"), QStringLiteral("pan"),    QStringLiteral("zoom"),
                                 QStringLiteral("rotate"), QStringLiteral("keys"),   QStringLiteral("zigzag"),
                                 QStringLiteral("heal-alert"), QStringLiteral("polygon-dots"),
                                 QStringLiteral("polygon"), QStringLiteral("symmetry"),
                                 QStringLiteral("symmetry-dragged"), QStringLiteral("clone-source"),
                                 QStringLiteral("clone-first"), QStringLiteral("clone-first-composite"),
                                 QStringLiteral("clone-second"), QStringLiteral("clone-second-composite"),
                                 QStringLiteral("clone-multiply"), QStringLiteral("clone-multiply-composite"),
                                 QStringLiteral("heal"), QStringLiteral("heal-composite")};
    return all;
}

// The zig-zag's corners as fractions of the document, and the number of mouse
// moves along it, all sent before the program reads any of them.
inline std::vector<QPointF> zigzag() {
    std::vector<QPointF> corners;
    for (int i = 0; i <= 10; ++i) corners.emplace_back(0.1 + 0.08 * i, i % 2 == 0 ? 0.3 : 0.7);
    return corners;
}
inline constexpr int ZigzagMoves = 600;

// The paint tool's polygon, as fractions of the document below the zig-zag,
// closed by a click on its first dot; the composite it left.
inline const std::vector<QPointF> PolygonCorners{{0.1, 0.78}, {0.9, 0.78}, {0.5, 0.95}};
inline const QString PolygonComposite = QStringLiteral("polygon-composite.png");

// Runs the program, drives it and reports; 0 when every step succeeded.
int drive(int argc, char** argv);

}  // namespace canvasinputdrive
