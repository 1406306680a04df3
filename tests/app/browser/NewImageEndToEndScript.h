#pragma once

#include <QSize>
#include <QString>

// What the driven run of the new-image dialog does and what the test expects.
namespace newimageendtoend {

// The environment variables that make the test program a driven run of the
// program: the phase and the folder it reports into.
inline constexpr const char* PhaseVariable = "MORVESSAN_NEW_IMAGE_PHASE";
inline constexpr const char* FolderVariable = "MORVESSAN_NEW_IMAGE_FOLDER";
inline const QString CreatePhase = QStringLiteral("create");

// File > New, then the size and the name typed into the dialog and Return.
inline const QSize TypedSize(800, 600);
inline const QString TypedName = QStringLiteral("Harbour");
// Then File > Rename... gives it this name, and the open-documents menu goes
// back to the document the program started with.
inline const QString RenamedName = QStringLiteral("Harbour at Dusk");

// Files the run leaves in its folder.
inline const QString Log = QStringLiteral("log.txt");
inline const QString WindowSuffix = QStringLiteral(".window.png");

// Runs the program as the phase asks; 0 when every step succeeded.
int drive(int argc, char** argv);

}  // namespace newimageendtoend
