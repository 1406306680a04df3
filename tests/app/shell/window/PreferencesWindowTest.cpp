#include "PreferencesWindowScript.h"

#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EndToEndScript.h"

#include <gtest/gtest.h>

namespace {

// The program started as a driven run in its own home; its screens are kept
// beside the test's log as "PreferencesWindow.<step>.window.png".
TEST(PreferencesWindow, PreferencesFromTheMenuChangeTheUndoStepsByKeyboardAndTheGroupingByMouse) {
    QString log;
    const int status = runPhaseKeepingScreenshots(
        preferenceswindow::PhaseVariable, preferenceswindow::PreferencesPhase, preferenceswindow::FolderVariable,
        endtoend::WindowSuffix, endtoend::Log, QStringLiteral("PreferencesWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
