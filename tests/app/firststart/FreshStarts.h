#pragma once

#include <QString>

// The fresh starts' driven runs: the variable that names the folder a run
// reports into, and how many starts the test makes.
namespace freshstarts {

inline constexpr const char* DriveVariable = "MORVESSAN_FRESHSTART_DRIVE";
inline const QString Log = QStringLiteral("log.txt");
inline const QString Screenshot = QStringLiteral("started.window.png");
inline constexpr int Starts = 4;

int drive(int argc, char** argv);

}  // namespace freshstarts
