#pragma once

#include <QString>

// The driven run of the program that the window test starts: the real
// start-up and window, operated through the menu bar with synthesised mouse
// input, reporting into a folder.
namespace menuwindow {

// The environment variables that make the test program the driven run: the
// phase (any value) and the folder it reports into.
inline constexpr const char* PhaseVariable = "MORVESSAN_MENUS_PHASE";
inline constexpr const char* FolderVariable = "MORVESSAN_MENUS_FOLDER";

// What the run leaves in its folder: the failures in the log and each step's
// screen as "<step>.window.png".
inline const QString Log = QStringLiteral("log.txt");
inline const QString WindowSuffix = QStringLiteral(".window.png");

// Runs the program through its File menu; the exit status is 0 when every step succeeded:
// - the first start's document is saved as "Sketch.morvessan" in the home folder and closed;
// - File opens with the rows of the menu description, only New, Open... and Quit enabled;
// - with Sketch open again, Save, Save As... and Close are enabled too, and
//   choosing Save shows "Saving "Sketch.morvessan"..." and writes the package;
// - Image > Flip Horizontal mirrors the composite, View > Zoom To Fit fits the
//   canvas zoomed in before, and File > Information shows "Name: Sketch";
// - Select > All, Select > Invert, Layer > Add Empty Layer, then Edit > Undo
//   twice: the layer goes and everything is selected again;
// - the document saved as "Locked.morvessan" into a folder made read-only:
//   choosing Save shows "Document Error".
int drive(int argc, char** argv);

}  // namespace menuwindow
