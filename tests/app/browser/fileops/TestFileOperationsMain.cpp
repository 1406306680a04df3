// The main of the file operations' window run: with the phase variable set it
// is the program itself, driven; otherwise it is the test, on the window
// system (Xvfb), which starts that driven run.
#include "FileOperationsEndToEndScript.h"

#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(fileoperationsendtoend::PhaseVariable)) return fileoperationsendtoend::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
