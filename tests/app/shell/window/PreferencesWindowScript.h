#pragma once

#include <QString>

// What the driven run of the preferences does and what the test expects.
namespace preferenceswindow {

// The environment variables that make the test program a driven run of the
// program: the phase and the folder it reports into.
inline constexpr const char* PhaseVariable = "MORVESSAN_PREFERENCES_PHASE";
inline constexpr const char* FolderVariable = "MORVESSAN_PREFERENCES_FOLDER";
inline const QString PreferencesPhase = QStringLiteral("preferences");

// Typed into the undo steps by keyboard; the row's limit is 100.
inline const QString TypedUndoSteps = QStringLiteral("250");

// Runs the program as the phase asks; 0 when every step succeeded.
int drive(int argc, char** argv);

}  // namespace preferenceswindow
