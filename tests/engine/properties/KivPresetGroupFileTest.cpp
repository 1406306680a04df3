#include "engine/properties/KivPresetGroupFile.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

#include <gtest/gtest.h>

namespace {

QByteArray writeGroup(const QList<QJsonObject>& objects) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const qint64 written = KivPresetGroupFile::writeGroup(buffer, objects.size(),
                                                          [&](qsizetype i) { return objects.at(i); });
    EXPECT_EQ(written, buffer.data().size());
    return buffer.data();
}

struct Read {
    QList<QJsonObject> objects;
    KivPresetGroupFile::ReadResult result;
};

Read readGroup(const QByteArray& text) {
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Read read;
    read.result = KivPresetGroupFile::readObjects(buffer, [&](const QJsonObject& o) { read.objects << o; });
    return read;
}

QJsonObject named(const QString& name) { return QJsonObject{{"name", name}}; }

QStringList names(const QList<QJsonObject>& objects) {
    QStringList list;
    for (const QJsonObject& o : objects) list << o.value("name").toString();
    return list;
}

TEST(KivPresetGroupFile, WritesTheExactFraming) {
    const QJsonObject a{{"name", "A"}, {"properties", QJsonObject{{"size", 3}}}};
    const QJsonObject b{{"name", "B"}};
    const QByteArray expected = "[\n" + KivPresetGroupFile::prettyObject(a) + ",\n" +
                                KivPresetGroupFile::prettyObject(b) + "\n]";
    EXPECT_EQ(writeGroup({a, b}), expected);
    EXPECT_EQ(writeGroup({}), QByteArray("[\n\n]"));

    // Each object is pretty-printed, one member per line, and ends at its brace.
    const QByteArray pretty = KivPresetGroupFile::prettyObject(b);
    EXPECT_TRUE(pretty.startsWith("{\n"));
    EXPECT_TRUE(pretty.endsWith("\n}"));
    EXPECT_TRUE(pretty.contains("\"name\": \"B\""));

    // What is written reads back in order and is also valid JSON as a whole.
    const QByteArray text = writeGroup({a, b});
    EXPECT_EQ(QJsonDocument::fromJson(text).array().size(), 2);
    const Read read = readGroup(text);
    EXPECT_EQ(read.objects, (QList<QJsonObject>{a, b}));
    EXPECT_TRUE(read.result.isComplete());
}

// Texts the reader takes apart, with the names it finds and whether anything was lost.
TEST(KivPresetGroupFile, ReadsEveryTopLevelObjectWhateverSurroundsIt) {
    struct Case {
        const char* text;
        QStringList names;
        bool complete;
    };
    const Case cases[] = {
        {"[\n\n]", {}, true},
        {"[]", {}, true},
        {"\n]", {}, true},
        {"", {}, true},
        {R"({"name":"A"}{"name":"B"})", {"A", "B"}, true},
        {R"({"name":"A"},{"name":"B"}])", {"A", "B"}, true},
        {R"([{"name":"a { b"},{"name":"c } d"}])", {"a { b", "c } d"}, true},
        {R"([{"name":"q\"}"},{"name":"e\\"}])", {"q\"}", "e\\"}, true},
        {R"([{"name":"x","properties":{"a":1,"b":{"c":2}}}])", {"x"}, true},
        // A stray closing brace is passed over; later objects still read.
        {R"([{"name":"A"}},{"name":"B"}])", {"A", "B"}, false},
        {R"(}{"name":"A"})", {"A"}, false},
        // Strings between objects are passed over whole, braces and all.
        {R"([ "{", {"name":"A"} ])", {"A"}, true},
        {R"(["a}b" , {"name":"A"}, "\"{": {"name":"B"}])", {"A", "B"}, true},
        {"[\"x{\"\n,{\"name\":\"A\"}]", {"A"}, true},
        // A stray quote (its string is not followed as a string is, or ends at the
        // line or the text) is passed over alone.
        {R"({"name":"A"} " {"name":"B"})", {"A", "B"}, true},
        {"{\"name\":\"A\"} \"\n{\"name\":\"B\"}", {"A", "B"}, true},
        {R"({"name":"A"} " {"name":"B"} )", {"A", "B"}, true},
        {R"({"name":"A"} ")", {"A"}, true},
        // An object that does not parse is reported, not turned into an item.
        {R"([{"name":"A"},{"name": nope},{"name":"C"}])", {"A", "C"}, false},
        // The text ends inside an object.
        {R"([{"name":"A"},{"name":"B")", {"A"}, false},
    };
    for (const Case& c : cases) {
        const Read read = readGroup(c.text);
        EXPECT_EQ(names(read.objects), c.names) << c.text;
        EXPECT_EQ(read.result.isComplete(), c.complete) << c.text;
        EXPECT_EQ(read.result.description().isEmpty(), c.complete) << c.text;
    }
    const Read broken = readGroup(R"([{"name":"A"}},{"name": nope},{"name":"B")");
    EXPECT_EQ(broken.result.strayClosingBraceCount, 1);
    EXPECT_EQ(broken.result.unreadableObjectCount, 1);
    EXPECT_TRUE(broken.result.truncated);
}

TEST(KivPresetGroupFile, ReadsObjectsLongerThanAChunkAndAcrossChunkBoundaries) {
    const QString big(3 * KivPresetGroupFile::ChunkSize, QChar('{'));
    const QJsonObject large{{"name", "large"}, {"data", big}};
    // Objects starting at every offset around the first chunk's end.
    for (int pad = -40; pad <= 4; ++pad) {
        const qsizetype filler = KivPresetGroupFile::ChunkSize + pad - 20;
        const QJsonObject first{{"name", "first"}, {"data", QString(filler, QChar('}'))}};
        const QByteArray text = writeGroup({first, named("second"), large, named("last")});
        const Read read = readGroup(text);
        ASSERT_EQ(names(read.objects), (QStringList{"first", "second", "large", "last"})) << pad;
        EXPECT_EQ(read.objects.at(2).value("data").toString(), big);
        EXPECT_TRUE(read.result.isComplete());
    }
}

// A device that gives one chunk and then fails.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(QByteArray first) : first_(std::move(first)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (given_) {
            setErrorString("disk gone");
            return -1;
        }
        given_ = true;
        const qint64 n = std::min<qint64>(maxSize, first_.size());
        std::memcpy(data, first_.constData(), size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    QByteArray first_;
    bool given_ = false;
};

TEST(KivPresetGroupFile, KeepsTheObjectsReadBeforeAReadError) {
    FailingDevice device(R"([{"name":"A"},{"name":"B"},{"name":)");
    QStringList read;
    const auto result =
        KivPresetGroupFile::readObjects(device, [&](const QJsonObject& o) { read << o.value("name").toString(); });
    EXPECT_EQ(read, (QStringList{"A", "B"}));
    EXPECT_TRUE(result.readError);
    EXPECT_FALSE(result.isComplete());
    EXPECT_TRUE(result.description().contains("disk gone"));
}

}  // namespace
