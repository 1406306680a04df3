// The main of the cloud storage tests, on the window system (Xvfb).
#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) { return testsupport::runWidgetTests(argc, argv); }
