// The main of the main view tests: run with the phase variable set, it is the
// program itself, driven; otherwise it is the tests, on the window system
// (Xvfb), which also start those driven runs.
#include "EndToEndScript.h"

#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(endtoend::PhaseVariable)) return endtoend::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
