// The main of the font picker tests: a widget application on the window
// system (Xvfb) whose GL contexts share objects with the engine's.
#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) { return testsupport::runWidgetTests(argc, argv); }
