// The driven run: the real program started as usual, then the phase's script.
#include "WindowFitScript.h"

#include "tests/app/mainview/DrivenRun.h"

#include <QDir>

namespace windowfit {

int drive(int argc, char** argv) {
    const QString phase = qEnvironmentVariable(PhaseVariable);
    const QDir folder(qEnvironmentVariable(FolderVariable));
    return driveProgram(argc, argv, [phase, folder](MainWindow& window, MVMainViewController& mainView) {
        if (phase == ExportPhase) return driveExport(window, mainView, folder);
        if (phase == LayersPhase) return driveLayers(window, mainView, folder);
        if (phase == WidthsPhase) return driveWidths(window, mainView, folder);
        if (phase == RotatePhase) return driveRotate(window, mainView, folder);
        return false;
    });
}

}  // namespace windowfit
