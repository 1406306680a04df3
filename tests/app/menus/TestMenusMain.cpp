// The main of the menus tests: they run on the window system (Xvfb).
#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) { return testsupport::runWidgetTests(argc, argv); }
