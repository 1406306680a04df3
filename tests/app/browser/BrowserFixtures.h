#pragma once

#include "app/browser/MVCloudDocumentsController.h"
#include "app/shell/MVSettings.h"
#include "platform/MainQueue.h"
#include "platform/UbiquityContainer.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace browserfixtures {

// A file holding `bytes` (or, for a name ending in "/", a folder) under `folder`.
inline QUrl makeItem(const QDir& folder, const QString& name, const QByteArray& bytes = "x") {
    const QString path = folder.filePath(name);
    if (name.endsWith('/')) {
        EXPECT_TRUE(QDir().mkpath(path));
        return QUrl::fromLocalFile(QDir::cleanPath(path) + '/');
    }
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

// A fresh installation with its documents folder and a cloud container in a
// temporary folder.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QDir(testsupport::makeTemporaryDirectory());
        MainQueue::shared().reset();
        presetfixtures::useInstallationIn(root_);
        MVSettings::registerDefaults();
        UbiquityContainer::setContainerPath(root_.filePath("cloud"));
        MVCloudDocumentsController::resetSharedController();
        documents_ = QDir(root_.filePath("documents"));
    }
    void TearDown() override {
        MainQueue::shared().drain();
        MVCloudDocumentsController::resetSharedController();
        UbiquityContainer::setContainerPath(QString());
        MVSettings::resetSharedInstance();
        presetfixtures::leaveInstallation();
        MainQueue::shared().reset();
    }

    // A file (or, for a name ending in "/", a folder) under `folder`, last modified at `modified` when given.
    static QUrl make(const QDir& folder, const QString& name, const QDateTime& modified = {}) {
        const QUrl url = makeItem(folder, name);
        if (modified.isValid() && !name.endsWith('/')) {
            QFile file(url.toLocalFile());
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        return url;
    }
    // A document package.
    static QUrl makePackage(const QDir& folder, const QString& name, const QDateTime& modified = {}) {
        make(folder, name + "/QuickLook/Thumbnail.png");
        const QString path = QDir::cleanPath(folder.filePath(name));
        if (modified.isValid()) {
            const timespec time{static_cast<time_t>(modified.toSecsSinceEpoch()), 0};
            const timespec times[2] = {time, time};
            EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        return QUrl::fromLocalFile(path);
    }

    static QStringList names(const QList<QUrl>& urls) {
        QStringList result;
        for (const QUrl& url : urls) {
            QString path = url.toLocalFile();
            if (path.endsWith('/')) path.chop(1);
            result << QFileInfo(path).fileName();
        }
        return result;
    }

    // The kernel queues file events when an operation returns; a few turns of the event loop deliver them.
    static void deliverFileEvents() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    QDir root_;
    QDir documents_;
};

}  // namespace browserfixtures
