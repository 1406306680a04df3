// The main of the browser tests: run with the phase variable set, it is the
// program itself, driven; otherwise it is the tests, on the window system
// (Xvfb), which also start that driven run.
#include "NewImageEndToEndScript.h"

#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(newimageendtoend::PhaseVariable)) return newimageendtoend::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
