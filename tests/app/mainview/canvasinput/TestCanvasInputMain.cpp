// The main of the canvas input end-to-end test: with the folder variable set it
// is the program itself, driven; otherwise it is the test, on the window
// system (Xvfb), which starts that driven run.
#include "CanvasInputScript.h"

#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(canvasinputdrive::FolderVariable)) return canvasinputdrive::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
