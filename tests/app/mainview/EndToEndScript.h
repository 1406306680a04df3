#pragma once

#include <QPointF>
#include <QString>

#include <vector>

// What the end-to-end runs do and what the test expects of them. Points are
// fractions of the document's width and height.
namespace endtoend {

// The environment variables that make the test program a driven run of the
// program: the phase ("paint" or "reopen") and the folder it reports into.
inline constexpr const char* PhaseVariable = "MORVESSAN_DRIVE_PHASE";
inline constexpr const char* FolderVariable = "MORVESSAN_DRIVE_FOLDER";

// Files a run leaves in its folder.
inline const QString PaintedComposite = QStringLiteral("painted.png");
inline const QString ReopenedComposite = QStringLiteral("reopened.png");
inline const QString PaintedWindow = QStringLiteral("painted-window.png");
inline const QString DocumentPath = QStringLiteral("document.txt");
inline const QString Log = QStringLiteral("log.txt");

struct Stroke {
    QString tool;
    QString colour;  // "#rrggbb", empty for a tool without colour
    int size;
    QPointF from;
    QPointF to;
};

// Three strokes with three tools; the last one (the eraser across the first) is undone.
inline const std::vector<Stroke>& strokes() {
    static const std::vector<Stroke> all{
        {QStringLiteral("Paint"), QStringLiteral("#d01010"), 40, {0.2, 0.3}, {0.8, 0.3}},
        {QStringLiteral("Pencil"), QStringLiteral("#1020d0"), 12, {0.5, 0.15}, {0.5, 0.85}},
        {QStringLiteral("Eraser"), QString(), 60, {0.3, 0.1}, {0.3, 0.6}},
    };
    return all;
}

// Runs the program as the phase in the environment asks; the exit status is
// 0 when every step succeeded.
int drive(int argc, char** argv);

}  // namespace endtoend
