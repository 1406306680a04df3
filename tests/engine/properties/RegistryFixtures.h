#pragma once

#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivPresetManager.h"

#include "foundation/KivDirectoryUtility.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "PresetFixtures.h"
#include "ToolFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace registryfixtures {

// A fresh installation: empty documents, support and temporary folders, an
// application bundle without presets, empty user defaults, the test tool
// classes registered and no preset manager yet.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = QDir(testsupport::makeTemporaryDirectory());
        presetfixtures::useInstallationIn(root);
        NotificationCenter::resetDefaultCenter();
        KivPresetManager::resetSharedInstance();
        toolfixtures::registerToolClasses(unregistered());
        toolfixtures::toolLog().clear();
    }
    void TearDown() override {
        KivPresetManager::resetSharedInstance();
        toolfixtures::onActivate() = nullptr;
        KivPresetImporter::reset();
        KivClassRegistry::shared().reset();
        MainQueue::shared().reset();
        NotificationCenter::resetDefaultCenter();
        presetfixtures::leaveInstallation();
    }
    // Tool classes a test leaves out of the application.
    virtual QStringList unregistered() const { return {}; }

    // Writes a file under the temporary root, making its folders.
    QString write(const QString& relativePath, const QByteArray& bytes) const {
        const QString path = root.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        return path;
    }

    static std::shared_ptr<KivPresetManager> manager() { return KivPresetManager::sharedInstance(); }

    QDir root;
};

}  // namespace registryfixtures
