#pragma once

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentOpener.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MVSettings.h"
#include "engine/graph/KivProcessingManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/MVFileReadError.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace openertests {

// A file manager that reads and copies at once and reports on the main queue,
// so that a drained queue means a finished operation.
class ImmediateFileManager : public MVCoordinatedFileManager {
public:
    void readFileAtURL(const QUrl& url, qint64, AccessCompletion completion) override {
        const Error error = url.isLocalFile() && QFileInfo::exists(url.toLocalFile())
                                ? Error()
                                : MVFileReadError(NSFileReadNoSuchFileError);
        MainQueue::shared().async([completion, url, error] { completion(error ? QUrl() : url, error); });
    }
    void copyFileAtURL(const QUrl& url, const QUrl& to, Completion completion) override {
        const Error error = copyFileNow(url, to);
        MainQueue::shared().async([completion, error] { completion(error); });
    }
};

// Runs ImageMagick's convert with the arguments; whether it succeeded.
inline bool convert(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("convert"), arguments);
    if (!process.waitForFinished(120000)) return false;
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// ImageMagick's own decoding of a file, upright, as straight RGBA bytes.
inline QImage decodedByImageMagick(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("convert"), {path, QStringLiteral("-auto-orient"), QStringLiteral("-depth"),
                                              QStringLiteral("8"), QStringLiteral("PNG32:-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return QImage();
    return QImage::fromData(process.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGBA8888);
}

// The real opener, document controller and main view controller; alerts are
// those the window shows.
class OpenerTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        MainQueue::shared().reset();
        MainTimer::reset();
        MediaClock::setManual(0);
        KivProcessingManager::resetSharedInstance();
        root_ = QDir(testsupport::makeTemporaryDirectory());
        presetfixtures::useInstallationIn(root_);
        MVSettings::registerDefaults();
        documents_ = MVDocumentController::sharedDocumentController();
        MVDocumentControllerInterface::setShared(documents_);
        view_ = std::make_unique<QWidget>();
        view_->resize(800, 600);
        view_->show();
        app_ = new MVAppController(view_.get());
        opener_ = std::make_shared<MVDocumentOpener>();
        app_->setDocumentOpener(opener_);
        app_->setDocumentPresenter([this](const std::shared_ptr<MVDocumentInterface>& d) { shown_.push_back(d); });
        url_ = QUrl::fromLocalFile(root_.filePath("documents/Painting.morvessan"));
    }
    void TearDown() override {
        shown_.clear();
        for (const auto& document : documents_->documents())
            if (auto open = std::dynamic_pointer_cast<MVDocument>(document)) open->cleanup();
        view_.reset();  // the main view controller goes with it
        MainQueue::shared().drain();
        MVDocumentControllerInterface::setShared(nullptr);
        documents_.reset();
        MVDocumentController::resetSharedDocumentController();
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        KivProcessingManager::resetSharedInstance();
        MVSettings::resetSharedInstance();
        presetfixtures::leaveInstallation();
        MainQueue::shared().reset();
        GraphTest::TearDown();
    }

    // Runs the main queue and the clock until every transition and retry ended.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            MainQueue::shared().drain();
            MediaClock::advance(0.1);
        }
        MainQueue::shared().drain();
    }

    QDir root_;
    QUrl url_;
    std::shared_ptr<MVDocumentController> documents_;
    std::unique_ptr<QWidget> view_;
    MVAppController* app_ = nullptr;
    std::shared_ptr<MVDocumentOpener> opener_;
    std::vector<std::shared_ptr<MVDocumentInterface>> shown_;
};

// The same with files read and copied at once, a folder "files" for the
// pictures a test makes, and the texts of the alerts shown.
class ImportTest : public OpenerTest {
protected:
    void SetUp() override {
        OpenerTest::SetUp();
        MVCoordinatedFileManager::setDefaultManager(std::make_shared<ImmediateFileManager>());
        files_ = QDir(root_.filePath("files"));
        QDir().mkpath(files_.path());
    }
    void TearDown() override {
        MVCoordinatedFileManager::setDefaultManager(nullptr);
        OpenerTest::TearDown();
    }
    // A picture ImageMagick makes in the folder; its path.
    QString picture(const QString& name, const QString& size) {
        EXPECT_TRUE(convert({"-size", size, "gradient:red-blue", files_.filePath(name)}));
        return files_.filePath(name);
    }
    std::vector<std::pair<QString, QString>> alertTexts() const {
        std::vector<std::pair<QString, QString>> texts;
        for (MVProgressAlert* alert : app_->progressAlerts()) texts.emplace_back(alert->title(), alert->message());
        return texts;
    }

    QDir files_;
};

}  // namespace openertests
