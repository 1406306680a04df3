// The main of the dock tests: on the window system (Xvfb).
#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) { return testsupport::runWidgetTests(argc, argv); }
