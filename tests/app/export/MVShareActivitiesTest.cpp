/*
 * Tests the sharing helpers: sizing a preview, handing a file to the desktop's opener, copying a
 * file and asking for photo data by URL. The opener is set on the presenter class rather than on
 * one object, so the fixture's recorder serves every presenter and has to be reset after each
 * test. Callbacks are expected to run before the call that takes them returns, so the tests read
 * their results straight away.
 */
#include "app/export/MVDocumentInteractionPresenter.h"
#include "app/export/MVOpenInActivity.h"
#include "app/export/MVPhotosUtility.h"
#include "app/export/MVSendToActivity.h"
#include "app/export/MVShareViewController.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

struct PreviewCase {
    QSizeF image, container, shown;
};

class PreviewSize : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewSize, FitsTheThumbnailIntoTheContainer) {
    const PreviewCase c = GetParam();
    EXPECT_EQ(MVShareViewController::previewSize(c.image, c.container), c.shown);
}

// The smaller of the two scales wins: 300 by 600 into 400 by 400 uses 400 / 600, giving 200 by
// 400. The second case scales by 4, so small images are enlarged, and a zero size stays zero
// instead of being divided by.
INSTANTIATE_TEST_SUITE_P(Thumbnails, PreviewSize,
                         ::testing::Values(PreviewCase{{300, 600}, {400, 400}, {200, 400}},
                                           PreviewCase{{100, 50}, {400, 400}, {400, 200}},
                                           PreviewCase{{0, 0}, {400, 400}, {0, 0}}));

// The desktop's opener is replaced by one that records what it was given.
class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        MVDocumentInteractionPresenter::setLauncher([this](const QUrl& url) {
            launched.push_back(url);
            // Read at the time of the launch, so a test can make later launches fail by changing
            // the member.
            return starts;
        });
        file = QUrl::fromLocalFile(QDir(testsupport::makeTemporaryDirectory()).filePath("Sketch.png"));
        QFile out(file.toLocalFile());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("png");
    }
    // The recorder captures this fixture, so it must not stay installed once the fixture is gone.
    void TearDown() override { MVDocumentInteractionPresenter::setLauncher(nullptr); }

    std::vector<bool> present(const QUrl& url, unsigned mode) {
        std::vector<bool> reports;
        MVDocumentInteractionPresenter presenter(nullptr);
        presenter.setCompletionHandler([&](bool finished) { reports.push_back(finished); });
        presenter.presentDocumentInteractionController(url, mode);
        // Repeating the call on the same presenter shows that the handler reports once, although
        // the opener runs both times.
        presenter.presentDocumentInteractionController(url, mode);
        return reports;
    }

    std::vector<QUrl> launched;
    bool starts = true;
    QUrl file;
};

TEST_F(PresenterTest, HandsTheFileToTheOpenerAndReportsOnce) {
    EXPECT_EQ(present(file, 0), std::vector<bool>{true});
    EXPECT_EQ(present(file, 1), std::vector<bool>{true});
    // Two calls of present() with two launches each make four entries.
    EXPECT_EQ(launched, (std::vector<QUrl>{file, file, file, file}));
}

TEST_F(PresenterTest, AMissingFileAnOtherModeOrAnOpenerThatFailsReportsNo) {
    EXPECT_EQ(present(QUrl::fromLocalFile(file.toLocalFile() + ".gone"), 0), std::vector<bool>{false});
    EXPECT_EQ(present(file, 2), std::vector<bool>{false});
    // Neither the missing file nor mode 2 gets as far as the opener.
    EXPECT_TRUE(launched.empty());
    starts = false;
    EXPECT_EQ(present(file, 0), std::vector<bool>{false});
}

TEST_F(PresenterTest, ActivitiesOnAMissingFileEndUncompletedWithAReason) {
    const QUrl gone = QUrl::fromLocalFile(file.toLocalFile() + ".gone");
    MVOpenInActivity openIn(gone, nullptr);
    MVSendToActivity sendTo(gone, nullptr);
    // The casts give both pointers one type, without which the braced list has no single element
    // type to deduce.
    for (MVFileURLActivity* activity : {static_cast<MVFileURLActivity*>(&openIn), static_cast<MVFileURLActivity*>(&sendTo)}) {
        std::optional<std::pair<bool, QString>> result;
        activity->performActivity([&](bool completed, const QString& error) { result = {completed, error}; });
        // An empty optional here means the callback did not run before performActivity returned.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->first);
        EXPECT_FALSE(result->second.isEmpty());
    }
    EXPECT_TRUE(launched.empty());
    std::optional<bool> opened;
    MVOpenInActivity reachable(file, nullptr);
    reachable.performActivity([&](bool completed, const QString&) { opened = completed; });
    EXPECT_EQ(opened, true);
}

TEST(MVSendToActivity, CopyReplacesAnExistingFileAndNamesAFailure) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    QFile source(dir.filePath("a.png"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("new");
    source.close();
    QFile old(dir.filePath("b.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The returned text is empty on success and holds an error otherwise.
    EXPECT_TRUE(MVSendToActivity::copyFile(dir.filePath("a.png"), dir.filePath("b.png")).isEmpty());
    QFile copied(dir.filePath("b.png"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // Both contents are three bytes long, so a size check could not tell the new file from the old
    // one.
    EXPECT_EQ(copied.readAll(), "new");
    EXPECT_FALSE(MVSendToActivity::copyFile(dir.filePath("a.png"), dir.filePath("no/such/folder/c.png")).isEmpty());
}

TEST(MVPhotosUtility, AnyURLGivesNothing) {
    for (const QUrl& url : {QUrl::fromLocalFile("/tmp/photo.jpg"), QUrl("assets-library://asset/asset.JPG?id=1")}) {
        bool called = false;
        MVPhotosUtility::requestImageDataForAssetURL(
            url, [&](const QByteArray& data, const QString& type, int orientation, const QVariantMap& info) {
                called = true;
                EXPECT_TRUE(data.isNull() && type.isNull() && info.isEmpty());
                EXPECT_EQ(orientation, 0);
            });
        EXPECT_TRUE(called);
        // Cleared so that the first callback cannot satisfy the check on the second.
        called = false;
        MVPhotosUtility::fileURLWithAssetURL(url, [&](const QUrl& fileURL, const QByteArray& data) {
            called = true;
            EXPECT_TRUE(fileURL.isEmpty() && data.isNull());
        });
        EXPECT_TRUE(called);
    }
}

}  // namespace
