#pragma once

#include <QString>

class QProcessEnvironment;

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

// Points a program started with a home of its own at this program's store of
// compiled GL shaders. The software GL driver compiles every shader a program
// uses at its first start with an empty store, seconds of CPU per start; the
// store is the driver's, not the program's, so a run still starts as a new
// user's would. A store already named in `environment` is kept.
void shareGLShaderCache(QProcessEnvironment& environment);

}  // namespace testsupport
