/*
 * Gives document controller tests a fixture whose documents hold real engine images behind a thin
 * wrapper, which renders plain white pictures and writes nothing but a layer folder. SetUp
 * installs the wrapper as both reader and maker of document images, then shares one controller
 * with the shell interface. newDocument asks that controller for a document and drains the main
 * queue before reading the result. Images, controller and settings hang on program-wide state, so
 * TearDown takes it back step by step for the next test.
 */
#pragma once

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivImage3.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/tools/KivActiveDocument.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace documentfixtures {

// Images made while this is set fail to write their layer files, as on a full disk.
inline bool newImagesFailWrites = false;

// A document image over an engine image. Its package holds the size only; it
// counts the composites it renders.
class WrappedImage : public MVDocumentImage {
public:
    explicit WrappedImage(std::shared_ptr<KivImage3> image) : image_(std::move(image)) {}

    QVariantMap dictionaryValue() const override {
        // readWrapped looks up these two keys again to build an image of the same size; it refuses
        // a map without "width".
        return {{"width", image_->size().width}, {"height", image_->size().height}};
    }
    QString identifier() const override { return QStringLiteral("ROOT"); }
    void writeToURL(const QUrl& url, const QUrl&, Error* error) override {
        // The failure is told before the folder is made, so a failed write adds nothing to the
        // package.
        if (failWrites) {
            Error::fill(error, Error("Posix", 28, {{Error::LocalizedDescriptionKey, "No space left on device"}}));
            return;
        }
        QDir().mkpath(url.toLocalFile() + "/Layers");
    }
    std::optional<Error> error() const override { return std::nullopt; }
    QImage getOSImageWithMaxSize(CGSize size, double) override {
        ++renders;
        // Fits the image into the asked box and keeps its proportions: 64 x 48 asked for at 32 x
        // 32 comes out as 32 x 24. A box larger than the image enlarges it.
        const QSize fitted = QSize(int(image_->size().width), int(image_->size().height))
                                 .scaled(QSize(int(size.width), int(size.height)), Qt::KeepAspectRatio);
        QImage picture(fitted, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        return picture;
    }
    CGSize size() const override { return image_->size(); }
    std::shared_ptr<UndoManager> undoManager() const override { return image_->undoManager(); }
    bool hasActiveLayer() const override { return image_->hasActiveLayer(); }
    void updateActiveLayer() override { image_->updateActiveLayer(); }
    // Answers from the flag below and not from the engine image, so a test can put a document in
    // the middle of an edit without making one.
    bool isEditingInProgress() const override { return editing; }
    void cleanup() override { image_->cleanup(); }
    std::shared_ptr<KivImage3> kivImage() const override { return image_; }

    int renders = 0;
    bool editing = false;
    // Copied once, when the image is constructed. Changing newImagesFailWrites later leaves
    // existing images as they are, and a test can still switch this member on one image alone.
    bool failWrites = newImagesFailWrites;

private:
    std::shared_ptr<KivImage3> image_;
};

// Serves as the maker that SetUp installs and as the last step of readWrapped, so new and reopened
// documents hold the same kind of image.
inline std::shared_ptr<MVDocumentImage> wrap(std::shared_ptr<KivImage3> image) {
    return std::make_shared<WrappedImage>(std::move(image));
}

inline std::shared_ptr<MVDocumentImage> readWrapped(const QVariantMap& dictionary, const QUrl&, Error* error) {
    if (!dictionary.contains("width")) {
        Error::fill(error, Error("Test", 105, {}));
        return nullptr;
    }
    return wrap(KivImage3::initWithSize(CGSizeMake(dictionary["width"].toDouble(), dictionary["height"].toDouble())));
}

// Folders, settings and the image makers of a documents test; the media
// clock is manual and the documents folder is "documents" under a fresh root.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Folders, default settings, clock and image hooks are in place before the shared
        // controller is asked for, so what it reads from them belongs to this test.
        root_ = QDir(testsupport::makeTemporaryDirectory());
        presetfixtures::useInstallationIn(root_);
        MVSettings::registerDefaults();
        MediaClock::setManual(0);
        MVDocumentImage::setReader(readWrapped);
        MVDocumentImage::setMaker(wrap);
        controller_ = MVDocumentController::sharedDocumentController();
        MVDocumentControllerInterface::setShared(controller_);
    }
    void TearDown() override {
        // Work the test left in the queue runs here, while the controller and the image hooks
        // still exist.
        MainQueue::shared().drain();
        MVDocumentControllerInterface::setShared(nullptr);
        // The fixture's own reference goes before the shared one, so that the fixture does not
        // keep the controller alive past the reset.
        controller_.reset();
        MVDocumentController::resetSharedDocumentController();
        // Runs what letting go of the controller may have queued, before the timers, the clock and
        // the image hooks are taken away.
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        MVDocumentImage::setReader(nullptr);
        MVDocumentImage::setMaker(nullptr);
        // The flag is global; left set, it would make the images of the next test fail their
        // writes too.
        newImagesFailWrites = false;
        KivStorageManager::resetSharedInstance();
        MVSettings::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }

    QString documentsPath() const { return root_.filePath("documents"); }

    std::shared_ptr<MVDocument> newDocument(const QVariantMap& preset = {{"MVDocumentPresetWidth", 64},
                                                                         {"MVDocumentPresetHeight", 48},
                                                                         {"MVDocumentPresetResolution", 72}}) {
        // The optional tells a completion that never came from one that came with null. The first
        // fails the expectation below; the second passes it and returns null, which the caller has
        // to check.
        std::optional<std::shared_ptr<MVDocument>> made;
        controller_->openUntitledDocument(
            preset, MVDocumentController::MVDocumentCompletion([&](std::shared_ptr<MVDocument> d) { made = d; }));
        MainQueue::shared().drain();
        EXPECT_TRUE(made.has_value());
        return made.value_or(nullptr);
    }

    // Records the activation notifications as "resign <name>" and "become <name>".
    void recordActivations() {
        auto center = NotificationCenter::defaultCenter();
        for (const QString& name : {MVDocumentInterface::WillResignActiveNotification,
                                    MVDocumentInterface::DidBecomeActiveNotification}) {
            // The name is copied because the observer outlives the loop. The observer also holds
            // `this`, so a test that records has to call stopRecording before the fixture goes.
            center->addObserver(&activations_, name, nullptr, [this, name](const Notification& n) {
                const auto* document = n.senderAs<MVDocumentInterface>();
                // Drops the folder and the last extension, so "Untitled 2.morvessan" becoming
                // active is recorded as "become Untitled 2".
                const QString file = QFileInfo(document->fileURL().toLocalFile()).completeBaseName();
                activations_.push_back(
                    (name == MVDocumentInterface::WillResignActiveNotification ? "resign " : "become ") + file);
            });
        }
    }
    // Both observers were added under the address of the list, so this one key removes them
    // together.
    void stopRecording() { NotificationCenter::defaultCenter()->removeObserver(&activations_); }

    QDir root_;
    std::shared_ptr<MVDocumentController> controller_;
    std::vector<QString> activations_;
};

}  // namespace documentfixtures
