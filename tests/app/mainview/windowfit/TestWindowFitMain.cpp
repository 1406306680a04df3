// The main of the window-fit tests: with the phase variable set it is the
// program itself, driven; otherwise it is the tests, on the window system
// (Xvfb), which start those driven runs.
#include "WindowFitScript.h"

#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(windowfit::PhaseVariable)) return windowfit::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
