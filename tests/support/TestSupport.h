#pragma once

#include <QString>

// Shared helpers for the test executables.
namespace testsupport {

// The source tree's root (for fixtures under tests/ and resources/).
QString sourceDir();

// A fresh empty directory, removed when the test program ends.
QString makeTemporaryDirectory();

// The window system's GL driver is unloaded when the application closes its
// display, and with it the only references to what the driver keeps for the
// life of the process (its shader compiler's tables), which the leak checker
// would then report. Keeping every loaded driver module in memory keeps those
// references. Programs on a window system call it before their application goes.
void keepGLDriversLoaded();

}  // namespace testsupport
