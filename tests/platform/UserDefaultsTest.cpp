/*
 * Checks a settings store kept in a file by writing values and reading them back. A read gives the
 * stored value if there is one, else the registered default, else an invalid value, and registered
 * defaults do not reach the file. Several tests open the same path with a second object, so that
 * what they check came from disk. The last test works on the standard store, which is reached
 * through static calls and shared by the whole process.
 */
#include "platform/UserDefaults.h"

#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Nothing here creates the prefs folder, so values persist in these tests only if the store makes
// the missing folder itself.
QString storePath() { return testsupport::makeTemporaryDirectory() + "/prefs/UserDefaults.json"; }

TEST(UserDefaults, RegisteredDefaultShowsWhileNothingIsStoredAndAgainAfterRemoval) {
    const QString path = storePath();
    UserDefaults defaults(path);
    defaults.registerDefaults({{"Colours", QVariantList{}}, {"Steps", 20}});
    EXPECT_EQ(defaults.objectForKey("Colours"), QVariant(QVariantList{}));
    EXPECT_EQ(defaults.integerForKey("Steps"), 20);
    EXPECT_FALSE(defaults.objectForKey("Brushes").isValid());

    defaults.setInteger(5, "Steps");
    EXPECT_EQ(defaults.integerForKey("Steps"), 5);
    // Storing an invalid QVariant removes the entry, so the registered 20 shows again.
    defaults.setObject(QVariant(), "Steps");
    EXPECT_EQ(defaults.integerForKey("Steps"), 20);

    defaults.registerDefaults({{"Steps", 30}});  // a later registration of a key wins
    EXPECT_EQ(defaults.integerForKey("Steps"), 30);
    EXPECT_EQ(defaults.dictionaryRepresentation().value("Steps").toInt(), 30);
}

TEST(UserDefaults, StoredValuesPersistAndRegisteredOnesDoNot) {
    const QString path = storePath();
    const QVariantList colours = {QVariantMap{{"red", 0.5}, {"alpha", 1}}};
    {
        // The inner block ends this object before the file is opened again, so its values must be
        // written by the time it is destroyed.
        UserDefaults defaults(path);
        defaults.registerDefaults({{"Steps", 20}});
        defaults.setObject(colours, "Colours");
        defaults.setBool(true, "Flag");
    }
    UserDefaults again(path);
    EXPECT_EQ(again.objectForKey("Colours").toList().value(0).toMap().value("red").toDouble(), 0.5);
    EXPECT_TRUE(again.boolForKey("Flag"));
    EXPECT_FALSE(again.objectForKey("Steps").isValid());
}

TEST(UserDefaults, TypedReadsOfStoredValues) {
    // The braces matter: with QString() this line would declare a function.
    UserDefaults defaults(QString{});
    struct Case {
        QVariant stored;
        bool asBool;
        qint64 asInteger;
        double asDouble;
    };
    // Numbers are cut toward zero (-3.7 reads as -3). Text can be true and still read as 0
    // ("YES"), and a list reads as false and 0 even when it has elements. 2^60 does not fit in 32
    // bits but is exact as a double, so all three reads can be compared.
    const Case cases[] = {
        {QVariant(), false, 0, 0},
        {true, true, 1, 1},
        {0, false, 0, 0},
        {-3.7, true, -3, -3.7},
        {QString("YES"), true, 0, 0},
        {QString("12"), true, 12, 12},
        {QString("0"), false, 0, 0},
        {QString("no"), false, 0, 0},
        {QVariantList{1}, false, 0, 0},
        {qint64(1) << 60, true, qint64(1) << 60, double(qint64(1) << 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults.setObject(c.stored, "k");
        EXPECT_EQ(defaults.boolForKey("k"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.asDouble);
    }
}

TEST(UserDefaults, AnUnreadableStoreIsSetAsideNotOverwritten) {
    const QString path = testsupport::makeTemporaryDirectory() + "/UserDefaults.json";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    // This write must start a new file at the path, while the unreadable bytes stay whole in the
    // file set aside.
    defaults.setInteger(1, "k");
    QFile aside(path + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(UserDefaults(path).integerForKey("k"), 1);
}

TEST(UserDefaults, StandardStoreFollowsItsPathAndResets) {
    const QString path = storePath();
    UserDefaults::setStandardUserDefaultsPath(path);
    auto standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(standard, UserDefaults::standardUserDefaults());
    EXPECT_EQ(standard->filePath(), path);
    standard->registerDefaults({{"k", 1}});
    standard->setInteger(7, "stored");
    UserDefaults::resetStandardUserDefaults();
    auto fresh = UserDefaults::standardUserDefaults();
    EXPECT_NE(fresh, standard);
    EXPECT_FALSE(fresh->objectForKey("k").isValid());  // registrations are gone
    EXPECT_EQ(fresh->integerForKey("stored"), 7);      // stored values are read again
    // The path outlasts this test, so the default is put back and the shared store is dropped for
    // whatever runs next.
    UserDefaults::setStandardUserDefaultsPath(QString());
    EXPECT_EQ(UserDefaults::standardUserDefaults()->filePath(), UserDefaults::defaultStandardUserDefaultsPath());
    UserDefaults::resetStandardUserDefaults();
}

}  // namespace
