// The main of the shell's window tests: run with the phase variable set, it
// is the program itself, driven; otherwise it is the tests, on the window
// system (Xvfb), which also start that driven run.
#include "PreferencesWindowScript.h"

#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(preferenceswindow::PhaseVariable)) return preferenceswindow::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
