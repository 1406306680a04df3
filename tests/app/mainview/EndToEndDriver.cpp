// The test program as a driven run of the program: the phase named in its
// environment picks the run that drives the window.
#include "EndToEndRun.h"
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/mainview/DrivenRun.h"

#include <QCoreApplication>
#include <QStringList>

namespace endtoend {

// Reads the phase and the output folder from two environment variables, then hands driveProgram a
// callback that turns the phase into a single call. Control goes down the comparisons and leaves
// at the first match, so one start of the program carries out at most one phase. Some phases are
// methods of the EndToEndRun built inside the callback; the others are free functions given the
// same window, main view and folder. The callback's true or false is the outcome of the phase, and
// what driveProgram returns is returned unchanged.
int drive(int argc, char** argv) {
    const QString phase = qEnvironmentVariable(PhaseVariable);
    // An unset variable gives an empty string, which QDir takes as the current directory, so the
    // run's files would then land there.
    const QDir folder(qEnvironmentVariable(FolderVariable));
    // The phase and the folder are captured by reference and live only until drive returns, so the
    // callback must not be kept for longer than that.
    return driveProgram(argc, argv, [&](MainWindow& window, MVMainViewController& mainView) {
        EndToEndRun run(window, mainView, folder);
        // Asked for inside the callback because QCoreApplication::arguments needs an application
        // object, and drive makes none itself.
        const QStringList arguments = QCoreApplication::arguments();
        if (phase == PaintPhase) return run.paint();
        if (phase == ResumePhase) return run.resume();
        if (phase == CloseOnePhase) return run.closeOne();
        if (phase == CloseLastPhase) return run.closeLast();
        if (phase == BrushSizePhase) return run.brushSize();
        if (phase == SelectionPhase) return run.selection();
        if (phase == PolygonPhase) return run.polygon();
        if (phase == FillsPhase) return run.fills();
        if (phase == SmudgePhase) return run.smudge();
        if (phase == WetPaintPhase) return run.wetPaint();
        if (phase == RetouchPhase) return run.retouch();
        if (phase == KeysPhase) return run.keys();
        if (phase == TransformPhase) return run.transform();
        if (phase == CropPhase) return run.crop();
        if (phase == OpacityPhase) return run.opacity();
        if (phase == FullscreenPhase) return run.fullscreen();
        if (phase == MovePhase) return run.move();
        if (phase == FilterQuitPhase) return run.filterQuit();
        if (phase == ColoursPhase) return run.colours();
        if (phase == AdjustPhase) return driveAdjustments(window, mainView, folder);
        if (phase == FeaturesPhase) return driveFeatures(window, mainView, folder);
        if (phase == BalancePhase) return driveColorBalance(window, mainView, folder);
        if (phase == BrowserPhase) return driveBrowser(window, mainView, folder);
        if (phase == VersionsPhase) return driveVersions(window, mainView, folder);
        if (phase == OpenPhase) return driveOpen(window, mainView, folder);
        if (phase == BrushLibraryPhase) return driveBrushLibrary(window, mainView, folder);
        if (phase == FullscreenBrushPhase) return driveFullscreenBrush(window, mainView, folder);
        if (phase == LayerOpacityFadePhase) return driveLayerOpacityFade(window, mainView, folder);
        if (phase == DialogFocusPhase) return driveDialogFocus(window, mainView, folder);
        if (phase == TextPsdPhase) return driveTextPsd(window, mainView, folder);
        if (phase == CloudPhase) return driveCloudStorage(window, mainView, folder);
        if (phase == ElastifyPhase) return driveElastify(window, mainView, folder);
        if (phase == SoftStrokePhase) return driveSoftStroke(window, mainView, folder);
        if (phase == FilterCentrePhase) return driveFilterCentre(window, mainView, folder);
        if (phase == ToolPanelsPhase) return driveToolPanels(window, mainView, folder);
        if (phase == LayerEffectsPhase) return driveLayerEffects(window, mainView, folder);
        if (phase == FillMenusPhase) return driveFillsFromTheMenus(window, mainView, folder);
        if (phase == PicturePresetsPhase) return drivePresetsFromThePicture(window, mainView, folder);
        if (phase == IntroductionPhase) return driveIntroduction(window, mainView, folder);
        if (phase == TextPhase) return driveText(window, mainView, folder);
        if (phase == TextStylesPhase) return driveTextStyles(window, mainView, folder);
        if (phase == TextTransformPhase) return driveTextTransform(window, mainView, folder);
        if (phase == TextFontPhase) return driveTextFont(window, mainView, folder);
        // The first argument is the program's own path, so a file was named only when there are at
        // least two; with one, the phase fails before reopen is called. The last argument is the
        // one used, so with three arguments the second is passed over.
        if (phase == ReopenPhase) return arguments.size() > 1 && run.reopen(arguments.last());
        // An unset or misspelt phase ends here and counts as a failure, so a run that checked
        // nothing cannot pass.
        return false;
    });
}

}  // namespace endtoend
