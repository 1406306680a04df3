// The main of the menus tests: run with the phase variable set, it is the
// program itself, driven through its menus; otherwise it is the tests, on the
// window system (Xvfb), which also start that driven run.
#include "MenuWindowScript.h"

#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(menuwindow::PhaseVariable)) return menuwindow::drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
