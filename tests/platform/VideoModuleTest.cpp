#include "platform/VideoDecoder.h"
#include "platform/VideoEncoder.h"
#include "platform/VideoModule.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The module is opened from the places it is looked for; each case here puts
// a broken one there and gives the usual places back afterwards.
class VideoModuleTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QDir(testsupport::makeTemporaryDirectory()); }
    void TearDown() override {
        VideoModule::setCandidatePathsForTesting({});
        VideoModule::resetForTesting();
    }

    QDir dir_;
};

// Without the module no movie is written or read, and the reason says in
// words what is missing, for the painter; where a file was found but could
// not be loaded, the loader's own reason names it.
TEST_F(VideoModuleTest, WithoutTheModuleMoviesAreRefusedWithAReasonForThePainter) {
    QFile junk(dir_.filePath(QStringLiteral("libmorvessan_video.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    const struct {
        QString path;
        QString named;  // what the reason names
    } cases[] = {{dir_.filePath(QStringLiteral("missing/libmorvessan_video.so")), QStringLiteral("is not installed")},
                 {junk.fileName(), junk.fileName()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        VideoModule::setCandidatePathsForTesting({c.path});
        VideoModule::resetForTesting();
        QString written;
        EXPECT_FALSE(VideoEncoder::create(dir_.filePath(QStringLiteral("out.mov")), 16, 16, 30, &written));
        EXPECT_TRUE(written.startsWith(QStringLiteral("Time-lapse movies cannot be recorded, exported or played")))
            << written.toStdString();
        EXPECT_TRUE(written.contains(c.named)) << written.toStdString();
        EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("out.mov"))));
        QString read;
        EXPECT_FALSE(VideoDecoder::open(dir_.filePath(QStringLiteral("out.mov")), &read));
        EXPECT_EQ(read, written);
        EXPECT_EQ(VideoModule::entry(nullptr), nullptr);
    }
}

}  // namespace
