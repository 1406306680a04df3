/*
 * Hands the command line to runWidgetTests and exits with its result.
 */
#include "tests/app/WidgetTestMain.h"

int main(int argc, char** argv) { return testsupport::runWidgetTests(argc, argv); }
