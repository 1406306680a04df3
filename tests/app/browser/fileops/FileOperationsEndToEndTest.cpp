#include "FileOperationsEndToEndScript.h"

#include "tests/app/mainview/DrivenRun.h"

#include <gtest/gtest.h>

namespace {

// The program started as a driven run in its own home; its screens are kept
// beside the test's log as "FileOperationsEndToEnd.<step>.window.png".
TEST(FileOperationsEndToEnd, AddNewEmptyMakesADocumentInTheShownFolderAndTwoSelectedItemsAreDeleted) {
    QString log;
    const int status = runPhaseKeepingScreenshots(
        fileoperationsendtoend::PhaseVariable, fileoperationsendtoend::ManagePhase,
        fileoperationsendtoend::FolderVariable, fileoperationsendtoend::WindowSuffix, fileoperationsendtoend::Log,
        QStringLiteral("FileOperationsEndToEnd"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
