/*
 * Points the installation at a fresh temporary folder for each test, then resets the shared preset
 * manager so that its state does not carry over from an earlier test. The libraries and tool
 * classes are registered after that reset. The helpers at the end work inside the same folder, so
 * a test can place files and reach the shared tools container without building paths itself.
 */
#pragma once

#include "engine/brush/KivGradientItem.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// A fresh installation with the libraries and the tools registered, torn down
// with no active tool, no importers, no default gradient and no gesture left.
class LibraryTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::makeTemporaryDirectory();
        presetfixtures::useInstallationIn(QDir(root_));
        KivPresetManager::resetSharedInstance();
        KivImagesPresetContainer::registerStampAndPatternLibraries();
        KivTool::registerClasses();
    }
    void TearDown() override {
        // The active tool is cleared while the manager still exists. A null container means there
        // is no active tool to clear, so the step is skipped.
        if (const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer())
            tools->setActiveToolQuiet(nullptr);
        KivProcessingManager::sharedInstance().toolGestureEnded();
        KivPresetImporter::reset();
        KivPresetManager::resetSharedInstance();
        KivGradientItem::resetDefaultGradientMaker();
        presetfixtures::leaveInstallation();
    }
    static std::shared_ptr<KivToolsPresetContainer> tools() { return KivPresetManager::sharedInstance()->toolsContainer(); }
    QString pathIn(const QString& name) const { return QDir(root_).filePath(name); }
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        presetfixtures::writeFile(pathIn(name), bytes);
        return pathIn(name);
    }

    QString root_;
};
