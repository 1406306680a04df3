#pragma once

#include <QDir>
#include <QString>

class MainWindow;
class MVMainViewController;

// More phases of the end-to-end runs (see EndToEndScript.h), each alone in a
// home of its own:
// - open: opens a PNG picture through File > Open by its typed path, a saved
//   document by a double-click in the dialog, a picture handed over as by a
//   second start, and a damaged PNG, an empty PSD file and a file of no kind
//   the program reads, each refused by name.
// - brushLibrary: opens the brush library from the options bar's brush
//   button, picks a brush from each of three groups and paints a stroke with each.
// - fullscreenBrush: in full-screen mode, picks a brush from the library the
//   strip's brush button opens; the mouse and a finger then paint with it.
// - layerOpacityFade: holds the layers panel's opacity slider, under which the
//   panel fades to show the canvas, and lets it go.
// - textPsd: "Hello" typed with the text tool, exported as PSD from the
//   export screen; leaves the file (PsdExport) and the names of the
//   document's layers (PsdLayerNames).
// - dialogFocus: the first Ctrl+D after the Border dialog and the first Ctrl+O
//   after an alert, typed on the X server's keyboard, do what they say.
namespace endtoend {

inline const QString OpenPhase = QStringLiteral("open");
inline const QString BrushLibraryPhase = QStringLiteral("brushLibrary");
inline const QString FullscreenBrushPhase = QStringLiteral("fullscreenBrush");
inline const QString LayerOpacityFadePhase = QStringLiteral("layerOpacityFade");
inline const QString DialogFocusPhase = QStringLiteral("dialogFocus");
inline const QString TextPsdPhase = QStringLiteral("textPsd");
inline const QString PsdExport = QStringLiteral("text.psd");
inline const QString PsdLayerNames = QStringLiteral("layers.txt");

bool driveOpen(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveBrushLibrary(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveFullscreenBrush(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveLayerOpacityFade(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveTextPsd(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveDialogFocus(MainWindow& window, MVMainViewController& mainView, const QDir& folder);

}  // namespace endtoend
