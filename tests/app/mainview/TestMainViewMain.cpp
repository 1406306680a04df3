// The main of the end-to-end test: run with the phase variable set, it is the
// program itself, driven; otherwise it is the test, which starts those runs.
#include "EndToEndScript.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(endtoend::PhaseVariable)) return endtoend::drive(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
