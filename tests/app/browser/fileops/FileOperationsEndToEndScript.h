#pragma once

#include <QString>

// What the driven run of the browser's file operations does and what the test expects.
namespace fileoperationsendtoend {

inline constexpr const char* PhaseVariable = "MORVESSAN_FILE_OPERATIONS_PHASE";
inline constexpr const char* FolderVariable = "MORVESSAN_FILE_OPERATIONS_FOLDER";
inline const QString ManagePhase = QStringLiteral("manage");

// Add > New Empty names the new document this; the two pictures put in the
// documents folder before the browser opens are then selected and deleted.
inline const QString NewName = QStringLiteral("Harbour");
inline const QString FirstPicture = QStringLiteral("Study A.png");
inline const QString SecondPicture = QStringLiteral("Study B.png");

inline const QString Log = QStringLiteral("log.txt");
inline const QString WindowSuffix = QStringLiteral(".window.png");

// Runs the program as the phase asks; 0 when every step succeeded.
int drive(int argc, char** argv);

}  // namespace fileoperationsendtoend
