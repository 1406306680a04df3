// The picture that stands in for a document being read: the package's
// thumbnail while it has the pixels of the fitted frame, its preview beyond
// that, the other one when the first is damaged, and nothing when neither
// decodes.
#include "app/documents/MVDocumentPackage.h"
#include "app/mainview/MVDocumentStandInPicture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor PreviewColour(200, 30, 30);
const QColor ThumbnailColour(30, 30, 200);

class MVDocumentStandInPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        package_ = QDir(testsupport::makeTemporaryDirectory()).filePath(QStringLiteral("Picture.morvessan"));
        ASSERT_TRUE(QDir().mkpath(quickLook()));
        // A 400 x 300 document; its thumbnail has half its pixels a side.
        ASSERT_TRUE(write(MVDocumentPackage::PreviewFileName, QSize(400, 300), PreviewColour));
        ASSERT_TRUE(write(MVDocumentPackage::ThumbnailFileName, QSize(200, 150), ThumbnailColour));
    }

    QString quickLook() const { return QDir(package_).filePath(MVDocumentPackage::QuickLookDirectoryName); }

    bool write(const QString& name, QSize size, QColor colour) const {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(colour);
        return picture.save(QDir(quickLook()).filePath(name));
    }

    // Only the file's first bytes: its header says its size, its pixels are gone.
    void damage(const QString& name) const {
        QFile file(QDir(quickLook()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(64);
        ASSERT_TRUE(file.resize(0));
        ASSERT_EQ(file.write(head), head.size());
    }

    MVDocumentStandInPicture standIn(QSizeF view, qreal ratio) const {
        return MVDocumentStandInPicture::ofPackage(QUrl::fromLocalFile(package_), view, ratio);
    }

    QString package_;
};

TEST_F(MVDocumentStandInPictureTest, TheThumbnailServesWhileItHasTheFramesPixelsThePreviewBeyond) {
    const struct {
        QSizeF view;
        qreal ratio;
        QColor expected;
    } cases[] = {
        {{300, 250}, 1.0, ThumbnailColour},  // a frame of 160 x 120 pixels
        {{300, 250}, 2.0, PreviewColour},    // the same frame at 320 x 240 pixels
        {{1127, 713}, 1.0, PreviewColour},   // a frame larger than the thumbnail
    };
    for (const auto& c : cases) {
        const MVDocumentStandInPicture picture = standIn(c.view, c.ratio);
        ASSERT_FALSE(picture.isNull()) << c.view.width() << " x " << c.view.height();
        const QRectF frame = picture.frame();
        // The document's shape, within the view, at the pixels of the frame.
        EXPECT_NEAR(frame.width() / frame.height(), 4.0 / 3.0, 0.01);
        EXPECT_TRUE(QRectF(QPointF(0, 0), c.view).contains(frame));
        EXPECT_EQ(picture.picture().size(), QSize(int(std::lround(frame.width() * c.ratio)),
                                                  int(std::lround(frame.height() * c.ratio))));
        EXPECT_EQ(picture.picture().devicePixelRatio(), c.ratio);
        const QImage pixels = picture.picture();
        EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), c.expected)
            << c.view.width() << " x " << c.view.height() << " at " << c.ratio;
    }
}

TEST_F(MVDocumentStandInPictureTest, ADamagedPictureGivesWayToTheOtherAndTwoGiveNone) {
    damage(MVDocumentPackage::ThumbnailFileName);
    const MVDocumentStandInPicture fromPreview = standIn({300, 250}, 1.0);
    ASSERT_FALSE(fromPreview.isNull());
    const QImage pixels = fromPreview.picture();
    EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), PreviewColour);

    damage(MVDocumentPackage::PreviewFileName);
    EXPECT_TRUE(standIn({300, 250}, 1.0).isNull());
    EXPECT_TRUE(standIn({1127, 713}, 1.0).isNull());
}

TEST_F(MVDocumentStandInPictureTest, APackageWithoutPicturesGivesNone) {
    ASSERT_TRUE(QDir(quickLook()).removeRecursively());
    EXPECT_TRUE(standIn({1127, 713}, 1.0).isNull());
}

}  // namespace
