// The main of the tool column's tests: on the window system (Xvfb).
#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) { return testsupport::runWidgetTests(argc, argv); }
