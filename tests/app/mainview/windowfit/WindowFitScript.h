#pragma once

#include <QDir>
#include <QString>

class MainWindow;
class MVMainViewController;

// The driven runs of the window tests of this folder: the program started in
// a home of its own on a 1280 × 800 screen, one phase a start.
namespace windowfit {

// The environment variables that make the test program a driven run: the
// phase and the folder it reports into (its screenshots "<step>.window.png"
// and, when a step fails, "log.txt").
inline constexpr const char* PhaseVariable = "MORVESSAN_WINDOWFIT_PHASE";
inline constexpr const char* FolderVariable = "MORVESSAN_WINDOWFIT_FOLDER";
inline const QString WindowSuffix = QStringLiteral(".window.png");
inline const QString Log = QStringLiteral("log.txt");

// - export: a black box on a clear document exported as JPEG and TIFF (the
//   box over white, the document's resolution in the files), then hidden under
//   an opaque white layer and exported as PNG, whose share step previews white.
inline const QString ExportPhase = QStringLiteral("export");
// - layers: the layers panel below the menu bar; the layer options page left
//   with Back and with Escape, the effects page with Escape; the Group sheet
//   inside the window and its Add Group in the list at once.
inline const QString LayersPhase = QStringLiteral("layers");
// - widths: each selection tool, Levels and Hue/Saturation leave the window as
//   wide as the screen; the dock's picture is fitted above it.
inline const QString WidthsPhase = QStringLiteral("widths");
// - rotate: a black box turned a quarter about its centre by a drag inside the
//   free transform's frame in Rotate mode.
inline const QString RotatePhase = QStringLiteral("rotate");

// Runs the program as the phase variable asks; 0 when every step succeeded.
int drive(int argc, char** argv);

bool driveExport(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveLayers(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveWidths(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveRotate(MainWindow& window, MVMainViewController& mainView, const QDir& folder);

}  // namespace windowfit
