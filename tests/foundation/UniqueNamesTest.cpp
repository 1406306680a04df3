/*
 * Checks how a free name is found for a file: the name is made fit for a file system, cut to a
 * byte limit, and given a counter from 2 upwards until it is not taken. The string functions are
 * tested with tables of names. The URL functions run against real temporary folders, so the files
 * a test creates beforehand decide which names are taken.
 */
#include "foundation/NSStringAdditions.h"
#include "foundation/NSStringUnique.h"
#include "foundation/NSURLUnique.h"
#include "platform/UbiquityContainer.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns only from this function, so after a failed open the calling test still goes
// on.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(UniqueNames, SplitNameIntoBaseAndCounter) {
    struct Case {
        QString name;
        QString base;
        qint64 counter;
    };
    // A counter is a run of digits at the end with a blank before it. Only that one blank is
    // removed, so two blanks leave one in the base. A counter too large stops at 2147483647.
    const Case cases[] = {
        {"Layer 10", "Layer", 10},  {"Layer10", "Layer10", 0},   {"10", "10", 0},
        {"Layer 1a", "Layer 1a", 0}, {"Layer  7", "Layer ", 7},  {"Sketch 0", "Sketch", 0},
        {"Sketch-3", "Sketch-3", 0}, {"Sketch ", "Sketch ", 0},  {"", "", 0},
        {"Big 99999999999", "Big", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString base;
        // Starting from -1 shows that the counter is written even for names without one.
        qint64 counter = -1;
        splitName(c.name, &base, &counter);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(counter, c.counter);
        EXPECT_EQ(filenameEndsWithANumber(c.name), c.counter != 0);
    }
}

TEST(UniqueNames, SuffixedNames) {
    struct Case {
        QString name;
        QString suffix;
        QString base;
        bool suffixAndCounter;
    };
    // The suffix is added unless the name already ends in it, with or without a counter. It must
    // be a whole word after some other text, so "Sketch copies 2" and a bare "copy 3" get it
    // added, and a counter of 0 is treated as plain text.
    const Case cases[] = {
        {"Sketch copy 4", "copy", "Sketch copy", true}, {"Sketch copy", "copy", "Sketch copy", false},
        {"Sketch", "copy", "Sketch copy", false},       {"Sketch", "", "Sketch", false},
        {"copy 3", "copy", "copy 3 copy", false},       {"Sketch copy 0", "copy", "Sketch copy 0 copy", false},
        {"Sketch copies 2", "copy", "Sketch copies 2 copy", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(baseName(c.name, c.suffix), c.base);
        EXPECT_EQ(filenameEndsWithASuffixAndACounter(c.name, c.suffix), c.suffixAndCounter);
    }
}

TEST(UniqueNames, UniqueFilenameAmongNames) {
    struct Case {
        QString name;
        QStringList existing;
        QString unique;
    };
    // A taken name loses its counter and the search starts from the bare base: "Clip 3" tries
    // "Clip", which is free. The extension is what follows the last dot.
    const Case cases[] = {
        {"Clip 3.mp4", {"Clip 3.mp4"}, "Clip.mp4"},
        {"Clip.mp4", {"Clip.mp4", "Clip 2.mp4"}, "Clip 3.mp4"},
        {"Clip 5.mp4", {"Clip.mp4"}, "Clip 5.mp4"},  // not in the list: unchanged, counter and all
        {"Clip", {"Clip", "Clip 2"}, "Clip 3"},
        {"a.b.mp4", {"a.b.mp4"}, "a.b 2.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(uniqueFilename(c.name, c.existing), c.unique);
    }
}

TEST(UniqueNames, UniqueFileURLCountsFromTwo) {
    const QString dir = testsupport::makeTemporaryDirectory();
    const QUrl parent = QUrl::fromLocalFile(dir);
    touch(dir + "/Sketch.morvessan");
    touch(dir + "/Sketch 2.morvessan");
    EXPECT_EQ(uniqueLocalFileURL("Sketch", "morvessan", parent, false).toLocalFile(), dir + "/Sketch 3.morvessan");
    EXPECT_EQ(uniqueLocalFileURL("Other", "morvessan", parent, false).toLocalFile(), dir + "/Other.morvessan");

    QDir().mkdir(dir + "/Folder");
    EXPECT_EQ(uniqueLocalFileURL("Folder", "", parent, true).toLocalFile(), dir + "/Folder 2");
    touch(dir + "/Sketch 2");
    // This function keeps the given name whole, digits included, and adds a second counter.
    EXPECT_EQ(uniqueLocalFileURL("Sketch 2", "", parent, false).toLocalFile(), dir + "/Sketch 2 2");

    touch(dir + "/Brush copy.json");
    // Here the counter 7 is dropped first: the base is "Brush copy", which is taken, so 2 follows.
    EXPECT_EQ(uniqueFileURL("Brush copy 7", "copy", "json", parent, false, false).toLocalFile(),
              dir + "/Brush copy 2.json");
    EXPECT_EQ(uniqueFileURL("Brush", "", "json", parent, false, false).toLocalFile(), dir + "/Brush.json");
}

TEST(UniqueNames, NamesFromFilesStayInsideTheFolder) {
    const QString dir = testsupport::makeTemporaryDirectory();
    const QUrl parent = QUrl::fromLocalFile(dir);
    struct Case {
        QString name;
        QString file;
    };
    // Slashes become dashes, and names that are empty or nothing but dots become underscores. Left
    // alone, they could name another folder or no file at all.
    const Case cases[] = {
        {"../evil", "..-evil.json"}, {"a/b", "a-b.json"}, {"..", "__.json"}, {".", "_.json"}, {"", "_.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QUrl url = uniqueLocalFileURL(c.name, "json", parent, false);
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), dir);
        EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), c.file);
    }
    // The replacement name goes through the same search, so a taken "_" leads to "_ 2".
    touch(dir + "/_");
    EXPECT_EQ(uniqueLocalFileURL("", "", parent, true).toLocalFile(), dir + "/_ 2");
}

TEST(UniqueNames, NamesAreCutAtACharacterBoundaryWithinTheByteLimit) {
    const QString e = QString::fromUtf8("\u00e9");           // two bytes
    const QString combined = QString::fromUtf8("e\u0301");   // e and a combining acute: three bytes, one character
    const QString face = QString::fromUtf8("\U0001F600");    // four bytes, a surrogate pair
    struct Case {
        const char* what;
        QString name;
        qsizetype bytes;
        QString cut;
    };
    // For the letter with its mark, "abe" would fit in 3 bytes but part the e from its accent, so
    // the cut moves back to "ab".
    const Case cases[] = {
        {"short enough", "Sky", 3, "Sky"},
        {"plain letters", "Skyline", 3, "Sky"},
        {"not inside a two-byte letter", "a" + e + e, 4, "a" + e},
        {"not between a letter and its mark", "ab" + combined, 4, "ab"},
        {"not inside a surrogate pair", "a" + face + face, 8, "a" + face},
        {"no blank left at the end", "Sky line", 4, "Sky"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const QString cut = truncatedToBytes(test.name, test.bytes);
        EXPECT_EQ(cut, test.cut);
        EXPECT_LE(cut.toUtf8().size(), test.bytes);
        // Half a surrogate pair has no valid UTF-8 form and would come back as a different
        // character.
        EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);  // whole characters only
    }
}

TEST(UniqueNames, ALongNameLeavesRoomForTheNamesASaveDerivesWithItsCounter) {
    const QString dir = testsupport::makeTemporaryDirectory();
    const QUrl parent = QUrl::fromLocalFile(dir);
    // 150 two-byte letters, 300 bytes: far past what a save could derive names from.
    const QString name = QString(150, QChar(0x00e9));
    const QUrl first = uniqueLocalFileURL(name, "morvessan", parent, false);
    const QString firstName = QFileInfo(first.toLocalFile()).fileName();
    EXPECT_LE(firstName.toUtf8().size(), maximumFilenameBytes);
    // Letters of two bytes can leave one byte of the limit unused.
    EXPECT_GE(firstName.toUtf8().size(), maximumFilenameBytes - 1);  // cut no shorter than it must be
    EXPECT_TRUE(firstName.endsWith(".morvessan"));
    EXPECT_TRUE(name.startsWith(firstName.chopped(10)));
    // The longest derived name, a save's temporary set aside, still fits the file system.
    const QString derived = QStringLiteral(".%1.saving-%2.previous").arg(firstName, QString(36, 'f'));
    EXPECT_LE(derived.toUtf8().size(), 255);
    QDir().mkpath(first.toLocalFile());
    QDir().mkpath(dir + "/" + derived);

    // The first name now exists, so a counter is needed, and the base is cut further to make room
    // for it.
    const QUrl second = uniqueLocalFileURL(name, "morvessan", parent, false);
    const QString secondName = QFileInfo(second.toLocalFile()).fileName();
    EXPECT_TRUE(secondName.endsWith(" 2.morvessan"));
    EXPECT_LE(secondName.toUtf8().size(), maximumFilenameBytes);
    EXPECT_NE(second, first);
}

TEST(UniqueNames, CloudNamesAreTakenWhenTheContainerKnowsThem) {
    const QString container = testsupport::makeTemporaryDirectory() + "/Cloud";
    UbiquityContainer::setContainerPath(container);
    QDir().mkpath(container + "/Documents");
    touch(container + "/Documents/Sketch.morvessan");
    const QUrl parent = QUrl::fromLocalFile(container + "/Documents");
    EXPECT_EQ(uniqueCloudFileURL("Sketch", "morvessan", parent, false).toLocalFile(),
              container + "/Documents/Sketch 2.morvessan");
    // Outside the container nothing is a cloud item.
    const QString local = testsupport::makeTemporaryDirectory();
    touch(local + "/Sketch.morvessan");
    EXPECT_EQ(uniqueCloudFileURL("Sketch", "morvessan", QUrl::fromLocalFile(local), false).toLocalFile(),
              local + "/Sketch.morvessan");
    // The path is static state and would otherwise carry over into later tests.
    UbiquityContainer::setContainerPath(QString());
}

}  // namespace
