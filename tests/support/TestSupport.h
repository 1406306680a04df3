#pragma once

#include <QString>

// Shared helpers for the test executables.
namespace testsupport {

// The source tree's root (for fixtures under tests/ and resources/).
QString sourceDir();

// A fresh empty directory, removed when the test program ends.
QString makeTemporaryDirectory();

}  // namespace testsupport
