#include "DocumentControllerFixtures.h"
#include "VideoTestSupport.h"
#include "app/documents/MVVideoDirectory.h"
#include "app/documents/MVExportVideoController.h"
#include "app/documents/MVPlayerViewController.h"
#include "app/documents/MVVideoExporter.h"
#include "app/documents/MVVideoManager.h"
#include "engine/properties/KivRequests.h"
#include "platform/VideoEncoder.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// An image of plain pixels whose size the test changes, written into the
// package as "picture.png".
class PictureImage : public MVDocumentImage {
public:
    // The size and the dictionary are both read from these pixels, so replacing them in mid-test
    // is all it takes to imitate a crop.
    QImage pixels;
    // While this is true the document holds back the frame of a change and tries again later.
    bool editing = false;
    // Its address is the object of the posted undo notifications, so each image having its own
    // manager keeps the changes of two documents apart.
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();

    QVariantMap dictionaryValue() const override { return {{"width", pixels.width()}, {"height", pixels.height()}}; }
    QString identifier() const override { return "ROOT"; }
    // The first URL is the package folder, which has to exist by now because QImage::save creates
    // no folders. The file name must match the one in readPicture.
    void writeToURL(const QUrl& url, const QUrl&, Error*) override {
        pixels.save(QDir(url.toLocalFile()).filePath("picture.png"), "PNG");
    }
    std::optional<Error> error() const override { return std::nullopt; }
    // Fits the pixels inside the given box without changing their shape: 3000 x 1000 asked for at
    // 720 x 720 gives 720 x 240. A picture smaller than the box is enlarged.
    QImage getOSImageWithMaxSize(CGSize size, double) override {
        return pixels.scaled(QSize(int(size.width), int(size.height)), Qt::KeepAspectRatio);
    }
    CGSize size() const override { return CGSizeMake(pixels.width(), pixels.height()); }
    std::shared_ptr<UndoManager> undoManager() const override { return undo; }
    bool hasActiveLayer() const override { return true; }
    void updateActiveLayer() override {}
    bool isEditingInProgress() const override { return editing; }
    void cleanup() override {}
};

// Counterpart of writeToURL, installed as the image reader in SetUp. The dictionary is not needed
// because the PNG carries its own size. The result is a PictureImage, which the reopening test
// relies on when it casts the document's image back.
std::shared_ptr<MVDocumentImage> readPicture(const QVariantMap&, const QUrl& url, Error*) {
    auto image = std::make_shared<PictureImage>();
    image->pixels.load(QDir(url.toLocalFile()).filePath("picture.png"), "PNG");
    return image;
}

std::shared_ptr<PictureImage> pictureOfSize(int width, int height) {
    auto image = std::make_shared<PictureImage>();
    // A QImage made from a size has uninitialized pixels, so the fill below is what gives the
    // picture a defined, opaque content.
    image->pixels = QImage(width, height, QImage::Format_ARGB32);
    image->pixels.fill(qRgb(200, 90, 40));
    return image;
}

// Keeps the order in which videosFromURL lists the movies. The tests compare whole lists, so they
// check that order as well as the names.
QStringList entries(const QUrl& folder) {
    QStringList names;
    for (const QUrl& url : MVVideoManager::videosFromURL(folder)) names << QFileInfo(url.toLocalFile()).fileName();
    return names;
}

class MVDocumentVideoTest : public documentfixtures::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        MVSettings::setBool(true, MVSettingVideoRecordingKey);
        // Frame size depends on the memory reported here, so a fixed 4 GiB gives the same sizes on
        // any machine.
        MVVideoManager::setPhysicalMemory(4ull << 30);
        // Has to be in place before a document is opened from disk, since opening goes through the
        // reader.
        MVDocumentImage::setReader(readPicture);
    }
    void TearDown() override {
        // The memory figure is static and would outlast the test. Passing 0 keeps the 4 GiB, or
        // the 1 GiB of one size case, from carrying over.
        MVVideoManager::setPhysicalMemory(0);
        ControllerTest::TearDown();
    }

    // Names the package after the test's document, so two documents in one test need different
    // names. The package itself appears only with the first save.
    std::shared_ptr<MVDocument> document(const QString& name, const std::shared_ptr<PictureImage>& image) {
        return MVDocument::initWithFileURL(QUrl::fromLocalFile(root_.filePath(name + ".morvessan")), image);
    }

    // One closed undo group of the image, as a finished stroke makes; waits
    // for the coder so that no frame is dropped.
    static void change(const std::shared_ptr<MVDocument>& document, const std::shared_ptr<PictureImage>& image) {
        NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidCloseUndoGroupNotification,
                                                                  image->undo.get());
        // Asked for after the post, because the first change is what creates the manager. It is
        // null when recording is off or the frame was put off, and then there is nothing to wait
        // for.
        if (document->videoManager()) document->videoManager()->waitForQueuedPictures();
    }

    static bool save(const std::shared_ptr<MVDocument>& document) {
        std::optional<bool> result;
        document->saveToURL(document->fileURL(), Document::SaveForOverwriting, [&](bool ok) { result = ok; });
        // The completion comes through the main queue, so it is run here until the answer is in.
        // If none comes, the expectation fails and the save counts as failed.
        EXPECT_TRUE(videotests::runMainQueueUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    // Segments get here only by a save; until then they lie in the document's temporary folder for
    // new videos.
    static QUrl videos(const std::shared_ptr<MVDocument>& document) {
        return QUrl::fromLocalFile(document->fileURL().toLocalFile() + "/Videos");
    }
};

TEST_F(MVDocumentVideoTest, WithRecordingOffChangesRecordNothingAndScheduleNothing) {
    // Overrides the setting from SetUp before the document exists. A closed group, an undo and a
    // change during editing are then tried in turn; the last would otherwise leave a frame
    // pending.
    MVSettings::setBool(false, MVSettingVideoRecordingKey);
    const auto image = pictureOfSize(64, 48);
    const auto doc = document("Off", image);
    change(doc, image);
    NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidUndoChangeNotification, image->undo.get());
    image->editing = true;
    change(doc, image);
    EXPECT_EQ(doc->videoManager(), nullptr);
    EXPECT_FALSE(doc->hasPendingMovieFrame());
    EXPECT_FALSE(MVVideoManager::videoRecorded(doc->runtimeIdentifier()));
}

// The document looks again every 0.1 s. At 0.1 s the user is still editing, so the frame is put
// off to 0.2 s; editing ends, yet 0.15 s brings nothing, and the frame is recorded at 0.2 s.
TEST_F(MVDocumentVideoTest, AChangeWhileBusyIsRecordedAtTheFirstTenthOfASecondTheUserIsIdle) {
    const auto image = pictureOfSize(64, 48);
    const auto doc = document("Busy", image);
    image->editing = true;
    change(doc, image);
    EXPECT_EQ(doc->videoManager(), nullptr);
    EXPECT_TRUE(doc->hasPendingMovieFrame());
    MediaClock::advance(0.1);
    EXPECT_EQ(doc->videoManager(), nullptr);
    EXPECT_TRUE(doc->hasPendingMovieFrame());
    image->editing = false;
    MediaClock::advance(0.05);
    EXPECT_EQ(doc->videoManager(), nullptr);
    MediaClock::advance(0.05);
    ASSERT_NE(doc->videoManager(), nullptr);
    EXPECT_EQ(doc->videoManager()->frameCounter(), 1);
    EXPECT_FALSE(doc->hasPendingMovieFrame());
}

TEST_F(MVDocumentVideoTest, FiveChangesSaveAsOneSegmentOfTheFrameSize) {
    struct Case {
        QSize image;
        quint64 memory;
        QSize frame;
    };
    // The frame size follows from image and memory. 2048 x 2048 comes down to 1080 high but 1088
    // wide, which is 68 times 16, so the image's shape is not kept exactly. With 1 GiB, 3000 x
    // 1000 shrinks to 720 x 240. The tiny 10 x 8 picture is raised to 16 x 16.
    const Case cases[] = {{{2048, 2048}, 4ull << 30, {1088, 1080}},
                          {{3000, 1000}, 1ull << 30, {720, 240}},
                          {{10, 8}, 4ull << 30, {16, 16}}};
    for (const Case& c : cases) {
        // Set before the first change, because that change opens the segment whose size is being
        // checked.
        MVVideoManager::setPhysicalMemory(c.memory);
        const auto image = pictureOfSize(c.image.width(), c.image.height());
        const auto doc = document(QString("Five %1").arg(c.image.width()), image);
        for (int i = 0; i < 5; ++i) change(doc, image);
        ASSERT_TRUE(save(doc));
        EXPECT_EQ(doc->videoManager(), nullptr) << "the save finished the segment";
        ASSERT_EQ(entries(videos(doc)), QStringList{"video.mov"});
        const auto info = videotests::probe(videos(doc).toLocalFile() + "/video.mov");
        EXPECT_EQ(info.value("codec_name"), "h264");
        EXPECT_EQ(info.value("r_frame_rate"), "30/1");
        EXPECT_EQ(info.value("nb_read_frames"), "5");
        EXPECT_EQ(info.value("width").toInt(), c.frame.width());
        EXPECT_EQ(info.value("height").toInt(), c.frame.height());
        // The save must also empty the folder of new segments, or the same movie would still be
        // waiting there at the next save.
        EXPECT_TRUE(entries(MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(doc->runtimeIdentifier()))
                        .isEmpty());
    }
}

// A segment has one frame size, so a change of image size has to end it. The third change here
// only closes the 64-wide segment. Once that is finished, 0.2 s of media time pass before a new
// segment opens and records the cropped picture by itself.
TEST_F(MVDocumentVideoTest, ACropClosesTheSegmentAndTheNextOpensAFifthOfASecondLaterAtTheNewSize) {
    const auto image = pictureOfSize(64, 48);
    const auto doc = document("Crop", image);
    change(doc, image);
    change(doc, image);
    ASSERT_NE(doc->videoManager(), nullptr);
    image->pixels = image->pixels.copy(0, 0, 40, 48);
    change(doc, image);
    EXPECT_TRUE(doc->isDocumentVideoProcessingInProgress());
    // Finishing a movie is asynchronous; the clock is moved only after it is done, so that the
    // delay is measured from there.
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return !doc->isDocumentVideoProcessingInProgress(); }));
    EXPECT_EQ(doc->videoManager(), nullptr);
    MediaClock::advance(0.19);
    EXPECT_EQ(doc->videoManager(), nullptr);
    // 0.19 s and 0.01 s add up to the 0.2 s, which pins the delay from both sides.
    MediaClock::advance(0.01);
    ASSERT_NE(doc->videoManager(), nullptr);
    // The cropped picture is 40 wide and the frame 48, the next multiple of 16.
    EXPECT_EQ(doc->videoManager()->videoSize(), CGSizeMake(48, 48));
    // This frame came from the clock and not from change(), so the wait for the coder has to be
    // made here.
    doc->videoManager()->waitForQueuedPictures();
    ASSERT_TRUE(save(doc));
    ASSERT_EQ(entries(videos(doc)), QStringList({"video.mov", "video 2.mov"}));
    const auto first = videotests::probe(videos(doc).toLocalFile() + "/video.mov");
    const auto second = videotests::probe(videos(doc).toLocalFile() + "/video 2.mov");
    EXPECT_EQ(first.value("width"), "64");
    EXPECT_EQ(first.value("nb_read_frames"), "2") << "the crop's own frame is not recorded";
    EXPECT_EQ(second.value("width"), "48");
    EXPECT_EQ(second.value("nb_read_frames"), "1");
}

// The segments get 1, 2 and 1 frames, so the counts tell whether a movie kept its place and its
// content when later ones were added.
TEST_F(MVDocumentVideoTest, SegmentsSurviveSaveCloseAndReopenInRecordingOrder) {
    auto image = pictureOfSize(64, 48);
    auto doc = document("Reopen", image);
    change(doc, image);
    ASSERT_TRUE(save(doc));
    change(doc, image);
    change(doc, image);
    ASSERT_TRUE(save(doc));
    ASSERT_EQ(entries(videos(doc)), QStringList({"video.mov", "video 2.mov"}));
    EXPECT_EQ(videotests::probe(videos(doc).toLocalFile() + "/video.mov").value("nb_read_frames"), "1");
    EXPECT_EQ(videotests::probe(videos(doc).toLocalFile() + "/video 2.mov").value("nb_read_frames"), "2");
    const QString closedFolder =
        MVVideoDirectory::createDocumentVideoTemporaryDirectoryWithIdentifier(doc->runtimeIdentifier()).toLocalFile();
    const QUrl url = doc->fileURL();
    std::optional<bool> closed;
    doc->closeWithCompletionHandler([&](bool ok) { closed = ok; });
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return closed.has_value(); }));
    ASSERT_TRUE(*closed);
    // The temporary folder goes with the close, so whatever the reopened document knows of its
    // movies must come from the package.
    EXPECT_FALSE(QFileInfo::exists(closedFolder));
    doc.reset();

    const auto reopened = MVDocument::initWithFileURL(url);
    std::optional<bool> opened;
    reopened->openWithCompletionHandler([&](bool ok) { opened = ok; });
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened);
    // True before a change is made: segments found in the package count as recorded.
    EXPECT_TRUE(MVVideoManager::videoRecorded(reopened->runtimeIdentifier()));
    // The reopened document has a new image from readPicture with its own undo manager. Changes
    // have to be posted for that one, not for the image made at the start.
    const auto reopenedImage = std::dynamic_pointer_cast<PictureImage>(reopened->image());
    ASSERT_NE(reopenedImage, nullptr);
    change(reopened, reopenedImage);
    ASSERT_TRUE(save(reopened));
    // Numbering goes on after the saved segments, so nothing already in the package is
    // overwritten.
    ASSERT_EQ(entries(videos(reopened)), QStringList({"video.mov", "video 2.mov", "video 3.mov"}));
    EXPECT_EQ(videotests::probe(videos(reopened).toLocalFile() + "/video 2.mov").value("nb_read_frames"), "2");
    EXPECT_EQ(videotests::probe(videos(reopened).toLocalFile() + "/video 3.mov").value("nb_read_frames"), "1");
}

// The two documents differ in width and in frame count, so a segment that ended up in the wrong
// package would show in either value.
TEST_F(MVDocumentVideoTest, TwoDocumentsSavedTogetherKeepTheirOwnSegments) {
    const auto wideImage = pictureOfSize(96, 32);
    const auto tallImage = pictureOfSize(32, 96);
    const auto wide = document("Wide", wideImage);
    const auto tall = document("Tall", tallImage);
    change(wide, wideImage);
    change(tall, tallImage);
    change(tall, tallImage);
    std::optional<bool> wideSaved;
    std::optional<bool> tallSaved;
    // Both saves are started before the queue runs, so that they are under way together.
    wide->saveToURL(wide->fileURL(), Document::SaveForOverwriting, [&](bool ok) { wideSaved = ok; });
    tall->saveToURL(tall->fileURL(), Document::SaveForOverwriting, [&](bool ok) { tallSaved = ok; });
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return wideSaved.has_value() && tallSaved.has_value(); }));
    ASSERT_TRUE(*wideSaved && *tallSaved);
    ASSERT_EQ(entries(videos(wide)), QStringList{"video.mov"});
    ASSERT_EQ(entries(videos(tall)), QStringList{"video.mov"});
    const auto wideInfo = videotests::probe(videos(wide).toLocalFile() + "/video.mov");
    const auto tallInfo = videotests::probe(videos(tall).toLocalFile() + "/video.mov");
    EXPECT_EQ(wideInfo.value("width"), "96");
    EXPECT_EQ(wideInfo.value("nb_read_frames"), "1");
    EXPECT_EQ(tallInfo.value("width"), "32");
    EXPECT_EQ(tallInfo.value("nb_read_frames"), "2");
}

TEST_F(MVDocumentVideoTest, OpeningAndClosingMoviesFinishTheOpenSegmentFirst) {
    const auto image = pictureOfSize(64, 48);
    const auto doc = document("Movies", image);
    change(doc, image);
    // False asks for the opening movie, true further down for the closing one. The segment left
    // open by the change has to be finished first, so this movie starts only after the queue has
    // run.
    doc->createVideoWithImage(image->pixels, false);
    // Waits for both conditions, since a manager alone could still be the one of the old segment.
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return doc->videoManager() && !doc->isDocumentVideoProcessingInProgress(); }));
    bool finished = false;
    doc->finishVideoWithCompletion([&] { finished = true; });
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return finished; }));
    doc->createVideoWithImage(image->pixels, true);
    ASSERT_NE(doc->videoManager(), nullptr) << "no segment was open: the closing movie starts at once";
    finished = false;
    doc->finishVideoWithCompletion([&] { finished = true; });
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return finished; }));
    const QUrl folder = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(doc->runtimeIdentifier());
    // The opening movie is listed first although it was made after video.mov. The closing movie
    // takes the next free segment name.
    ASSERT_EQ(entries(folder), QStringList({"first.mov", "video.mov", "video 2.mov"}));
    // At 30 frames a second, 60 frames are the 2 s opening and the 90 below the 3 s closing, the
    // same lengths the export tests count on.
    EXPECT_EQ(videotests::probe(folder.toLocalFile() + "/first.mov").value("nb_read_frames"), "60");
    EXPECT_EQ(videotests::probe(folder.toLocalFile() + "/video.mov").value("nb_read_frames"), "1");
    EXPECT_EQ(videotests::probe(folder.toLocalFile() + "/video 2.mov").value("nb_read_frames"), "90");
}

TEST_F(MVDocumentVideoTest, ASegmentThatCannotBeCopiedFailsTheSaveAndKeepsThePreviousPackage) {
    const auto image = pictureOfSize(64, 48);
    const auto doc = document("Broken", image);
    // A first good save gives the package a state that the failing save can be compared with.
    ASSERT_TRUE(save(doc));
    const QStringList before = QDir(doc->fileURL().toLocalFile()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    change(doc, image);
    const QUrl folder = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(doc->runtimeIdentifier());
    // An entry that is no file cannot be copied.
    ASSERT_TRUE(QDir().mkpath(folder.toLocalFile() + "/video 9.mov"));
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(QDir(doc->fileURL().toLocalFile()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    // The recorded frame is still in the temporary folder after the failure, because the segments
    // leave it only when the save succeeds.
    EXPECT_EQ(entries(folder), QStringList({"video.mov", "video 9.mov"})) << "nothing was moved";
}



// --- Export ------------------------------------------------------------------------------------

class MVDocumentVideoExportTest : public MVDocumentVideoTest {
protected:
    void SetUp() override {
        MVDocumentVideoTest::SetUp();
        NotificationCenter::defaultCenter()->addObserver(this, KivProgressUpdateNotification, nullptr,
                                                         [this](const Notification& n) {
                                                             progress_.push_back(n.object().toFloat());
                                                         });
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification& n) {
                                                             alerts_.push_back(n.object().toMap());
                                                         });
    }
    void TearDown() override {
        // The observers write into this fixture's members, so they are removed before the rest is
        // torn down.
        NotificationCenter::defaultCenter()->removeObserver(this);
        MVDocumentVideoTest::TearDown();
    }

    // Runs the main queue and moves the media clock a tenth of a second at a
    // time until the condition holds.
    static bool runUntil(const std::function<bool()>& condition) {
        // The bound ends a wait whose condition never comes true: 20,000 steps of at least 1 ms
        // are 20 s or more of real time.
        for (int step = 0; step < 20'000; ++step) {
            if (condition()) return true;
            // Work that is ready runs before the clock moves, so a timer does not get ahead of
            // results already queued.
            while (MainQueue::shared().runOne()) {
            }
            MediaClock::advance(MVVideoExporter::ProgressInterval);
            // Real time has to pass too, for work going on outside the main queue; the media clock
            // does not drive that.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    // Values in order of arrival, which the check for rising progress depends on.
    std::vector<float> progress_;
    std::vector<QVariantMap> alerts_;
};

TEST_F(MVDocumentVideoExportTest, TheMovieReachesTheShareStepAfterProgressThatRisesToOne) {
    const auto image = pictureOfSize(320, 240);
    const auto doc = document("Export", image);
    for (int i = 0; i < 5; ++i) change(doc, image);
    ASSERT_TRUE(save(doc));
    QUrl shared;
    std::function<void()> shareFinished;
    MVVideoExporter::exportVideoWithSpeed(doc, 2, [&](const QUrl& movie, std::function<void()> finished) {
        shared = movie;
        shareFinished = std::move(finished);
    });
    // The share step and the last progress value are reported separately, so the wait covers both.
    // Stopping at the first could miss the final 1.
    ASSERT_TRUE(runUntil([&] { return shareFinished && !progress_.empty() && progress_.back() == 1.0f; }))
        << progress_.size() << " " << bool(shareFinished) << " " << alerts_.size();
    EXPECT_TRUE(alerts_.empty());
    const auto info = videotests::probe(shared.toLocalFile());
    EXPECT_EQ(info.value("codec_name"), "h264");
    EXPECT_EQ(info.value("width"), "320");
    // Opening 2 s, five frames at half length, closing 3 s and the held second.
    EXPECT_NEAR(info.value("duration").toDouble(), 2 + 2.5 / 30 + 3 + 1, 1.0 / 30);
    const QUrl folder = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(doc->runtimeIdentifier());
    // The exported movie is alone in the folder: the recorded segment left with the save, and the
    // opening and closing movies made for the export are not kept.
    EXPECT_EQ(entries(folder), QStringList{QFileInfo(shared.toLocalFile()).fileName()});

    ASSERT_FALSE(progress_.empty());
    // Sorted allows equal neighbours, so progress may stand still but not fall back.
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_FLOAT_EQ(progress_.back(), 1.0f);
    EXPECT_EQ(std::count(progress_.begin(), progress_.end(), 1.0f), 1) << "the timer stops at 1";

    EXPECT_TRUE(doc->isDocumentVideoProcessingInProgress()) << "busy until the share step is done";
    // The document stays busy until the receiver of the movie calls this, which lets it use the
    // file undisturbed before the document goes on.
    shareFinished();
    EXPECT_FALSE(doc->isDocumentVideoProcessingInProgress());
}

TEST_F(MVDocumentVideoExportTest, WithoutATimeLapseAnAlertSaysWhyAndNothingIsShared) {
    const auto image = pictureOfSize(320, 240);
    const auto doc = document("Nothing", image);
    bool shared = false;
    MVVideoExporter::exportVideoWithSpeed(doc, 1, [&](const QUrl&, std::function<void()>) { shared = true; });
    ASSERT_TRUE(runUntil([&] { return !alerts_.empty(); }));
    EXPECT_FALSE(shared);
    EXPECT_EQ(alerts_.front().value("title").toString(), MVVideoExporter::ExportErrorTitle);
    EXPECT_FALSE(alerts_.front().value("description").toString().isEmpty());
    // With no share step there is nobody to call the finishing function, so the failure itself
    // must release the document.
    EXPECT_FALSE(doc->isDocumentVideoProcessingInProgress());
}

// Clicks the tile of the row in the dialog's speeds.
void clickTile(MVExportVideoController& dialog, int row) {
    QListWidget* tiles = dialog.formatCollectionView();
    // visualItemRect is in viewport coordinates, hence the click goes to the viewport and not to
    // the list. The dialog must be showing, so that the tiles are laid out.
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->visualItemRect(tiles->item(row)).center());
}

TEST_F(MVDocumentVideoExportTest, TheDialogShowsEachSpeedsLengthAndNextExportsTheActiveDocumentAtThatSpeed) {
    const auto image = pictureOfSize(64, 64);
    const auto doc = document("Dialog", image);
    // The dialog is given no document; it takes the controller's active one.
    controller_->setActiveDocument(doc);
    QUrl movie;
    MVExportVideoController dialog([&](const QUrl& url, std::function<void()> finished) {
        movie = url;
        // Called at once because the test has nothing to share, so the document is not left busy.
        finished();
    });
    dialog.show();
    EXPECT_EQ(dialog.formatType(), -1);
    EXPECT_EQ(dialog.formatArray(), QStringList({"1x", "2x", "4x", "8x"}));
    EXPECT_FALSE(dialog.doneButtonItem()->isEnabled());
    EXPECT_TRUE(dialog.timeLabel()->isHidden());

    // Without a saved segment only 1x has a length: the opening, closing and held seconds.
    struct Step {
        int row;
        QString length;
        bool next;
    };
    // The order goes from no length to a length and back, so Next is seen both turning on and
    // turning off. The 6 s are 2 + 3 + 1.
    for (const Step& step : {Step{1, "--", false}, Step{0, "6 s", true}, Step{3, "--", false}}) {
        clickTile(dialog, step.row);
        EXPECT_EQ(dialog.formatType(), step.row);
        EXPECT_FALSE(dialog.timeLabel()->isHidden());
        EXPECT_EQ(dialog.timeLabel()->text(), step.length) << step.row;
        EXPECT_EQ(dialog.doneButtonItem()->isEnabled(), step.next) << step.row;
        EXPECT_EQ(dialog.doneButtonItem()->text(), step.next ? "Next" : "") << step.row;
    }

    // Ten seconds saved.
    const QString saved = MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(doc->runtimeIdentifier()).toLocalFile();
    // Writes straight into the folder of saved segments, which spares 300 changes and a save: 300
    // frames at 30 a second are 10 s.
    auto encoder = VideoEncoder::create(saved + "/video.mov", 64, 64, 30, nullptr);
    ASSERT_TRUE(encoder);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(encoder->appendFrame(image->pixels, i));
    // The movie has to be finished before its length can be read from the file.
    ASSERT_TRUE(encoder->finish());
    // The length is worked out anew at the click: this row showed "--" before and now gives 10 / 2
    // + 6 = 11 s.
    clickTile(dialog, 1);
    EXPECT_EQ(dialog.timeLabel()->text(), "11 s");
    clickTile(dialog, 1);
    EXPECT_EQ(dialog.formatType(), 1) << "the chosen tile again changes nothing";
    EXPECT_EQ(dialog.timeLabel()->text(), "11 s");
    EXPECT_FLOAT_EQ(dialog.videoSpeed(), 2);
    // Letting the tile go hides the length and Next; choosing it again brings them back.
    QListWidget* tiles = dialog.formatCollectionView();
    // A click with Control held deselects the tile. formatType still says 1 afterwards, so whether
    // Next is available depends on the selection and not on that value.
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      tiles->visualItemRect(tiles->item(1)).center());
    EXPECT_EQ(dialog.formatType(), 1);
    EXPECT_TRUE(dialog.timeLabel()->isHidden());
    EXPECT_FALSE(dialog.doneButtonItem()->isEnabled());
    clickTile(dialog, 1);
    EXPECT_FALSE(dialog.timeLabel()->isHidden());
    EXPECT_TRUE(dialog.doneButtonItem()->isEnabled());

    QTest::mouseClick(dialog.doneButtonItem(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // The export goes on after the dialog has closed. Waiting for an alert as well ends the loop
    // early if it fails.
    ASSERT_TRUE(runUntil([&] { return !movie.isEmpty() || !alerts_.empty(); }));
    ASSERT_FALSE(movie.isEmpty());
    // A 64 x 64 movie has no card: the closing movie is sped up too.
    EXPECT_NEAR(videotests::probe(movie.toLocalFile()).value("duration").toDouble(), 2 + 10.0 / 2 + 3.0 / 2, 1.0 / 30);
}

TEST_F(MVDocumentVideoExportTest, CancelClosesTheDialogWithoutExporting) {
    const auto image = pictureOfSize(64, 64);
    const auto doc = document("Cancel", image);
    controller_->setActiveDocument(doc);
    bool shared = false;
    MVExportVideoController dialog([&](const QUrl&, std::function<void()>) { shared = true; });
    dialog.show();
    // A speed is chosen first, so that Next is ready and only the choice of Cancel keeps the
    // export from starting.
    clickTile(dialog, 0);
    QTest::mouseClick(dialog.cancelButtonItem(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Runs whatever the click may have queued, so that a late export or alert would be noticed
    // below.
    MainQueue::shared().drain();
    EXPECT_FALSE(shared);
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(MVDocumentVideoExportTest, PlayingShowsThePlayerOfTheSavedSegmentsOrSaysThereAreNone) {
    const auto image = pictureOfSize(64, 48);
    const auto doc = document("Play", image);
    MVPlayerViewController::playVideo(doc, nullptr);
    MainQueue::shared().drain();
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_.front().value("title").toString(), MVPlayerViewController::PlayVideoErrorTitle);

    for (int i = 0; i < 3; ++i) change(doc, image);
    ASSERT_TRUE(save(doc));
    MVPlayerViewController::playVideo(doc, nullptr);
    MainQueue::shared().drain();
    // The list is not cleared in between, so a count still at 1 means that the second call raised
    // no alert.
    EXPECT_EQ(alerts_.size(), 1u);
    MVPlayerViewController* player = nullptr;
    // The player class has no meta-object of its own: found by its C++ type.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Looks through all descendants of the open windows and lets dynamic_cast pick out the
        // player.
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<MVPlayerViewController*>(child)) player = found;
        }
    }
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->segmentCount(), 1);
    // Three changes saved together make one segment of three frames, 3 / 30 = 0.1 s.
    EXPECT_NEAR(player->duration(), 3.0 / 30, 1e-6);
    EXPECT_TRUE(player->isPlaying());
    // Deleting the window deletes the player with it, since Qt widgets own their children.
    // Otherwise it would stay open and playing after the test.
    delete player->window();
}

}  // namespace
