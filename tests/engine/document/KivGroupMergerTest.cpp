#include "DocumentFixtures.h"

#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivProcessorMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/properties/KivProperties.h"

#include <map>

using documentfixtures::FakeImage;
using documentfixtures::ProbeContent;
using documentfixtures::TestAdjustment;

namespace {

class KivGroupMergerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeImage> image = std::make_shared<FakeImage>();
    std::shared_ptr<KivRootLayers> root = KivRootLayers::initWithImage(image);

    // Builds a tree from a description: "L" a layer, "H" a hidden layer, "M" a
    // mask, "C" a clipping mask, "A" an adjustment, "(…)" a group, "[…]" a
    // pass-through group; children bottom first. Every node is named after its
    // position ("0", "1.0", …) and kept in `nodes`.
    void build(const std::shared_ptr<KivGroupMerger>& group, const QString& description, const QString& prefix,
               int& position) {
        int index = 0;
        while (position < description.size()) {
            const QChar c = description.at(position++);
            if (c == ')' || c == ']') return;
            const QString name = prefix.isEmpty() ? QString::number(index) : prefix + "." + QString::number(index);
            std::shared_ptr<KivMerger> merger;
            if (c == '(' || c == '[') {
                const auto child = KivLayersGroup::initWithImage(image);
                if (c == '[')
                    child->effects()->fillEffect()->properties()->setInteger(KivBlendingPassThrough, "blending");
                build(child, description, name, position);
                merger = child;
            } else if (c == 'A') {
                merger = KivMerger::makeWithImage<TestAdjustment>(image);
            } else {
                merger = KivLayer3::initWithImage(image);
                if (c == 'H') merger->properties()->setBool(false, "enabled");
                if (c == 'M') merger->properties()->setInteger(2, "masking");
                if (c == 'C') merger->properties()->setInteger(3, "masking");
            }
            merger->setNameQuiet(name);
            nodes[name] = merger;
            group->attachMerger(merger, group->numberOfMergers());
            ++index;
        }
    }

    // The names of the connected nodes of the whole tree after a rebuild.
    QStringList connected(const QString& description) {
        int position = 0;
        build(root, description, QString(), position);
        root->updateConnectedMergersOfTree();
        QStringList names;
        for (const auto& merger : root->allConnectedDescendants()) names << merger->name();
        return names;
    }

    std::map<QString, std::shared_ptr<KivMerger>> nodes;
};

TEST_F(KivGroupMergerTest, ConnectionRule) {
    struct Case {
        const char* tree;
        QStringList connected;
    };
    const Case cases[] = {
        {"L()L", {"0", "2"}},                    // an empty group is left out
        {"L(HH)L", {"0", "2"}},                  // so is one whose children are all hidden
        {"MLM", {"1", "2"}},                     // a mask at the bottom never connects
        {"HML", {"2"}},                          // nor one over a hidden layer
        {"LCM", {"0", "1", "2"}},                // masks over masks over a layer do
        {"AL", {"1"}},                           // an adjustment needs something below it
        {"LA", {"0", "1"}},                      //
        {"L(A)", {"0"}},                         // in a normal group it looks only inside
        {"L[A]", {"0", "1.0", "1"}},             // in a pass-through group it looks below the group
        {"H[A]", {}},                            //
        {"L([A])", {"0", "1.0.0", "1.0", "1"}},  // climbing out of bottom groups
        {"([A])", {}},                           // up to the bottom of the root
    };
    for (const Case& c : cases) {
        root->cleanup();
        root = KivRootLayers::initWithImage(image);
        nodes.clear();
        EXPECT_EQ(connected(c.tree), c.connected) << c.tree;
    }
}

TEST_F(KivGroupMergerTest, DescendantsListGroupsAfterTheirChildren) {
    int position = 0;
    build(root, "L(LL)L", QString(), position);
    QStringList names;
    for (const auto& merger : root->allDescendants()) names << merger->name();
    EXPECT_EQ(names, QStringList({"0", "1.0", "1.1", "1", "2"}));
    EXPECT_EQ(root->allGroupDescendants().size(), 1u);
    // Attaching beyond the end puts the layer on top.
    const auto top = KivLayer3::initWithImage(image);
    root->attachMerger(top, 99);
    EXPECT_EQ(root->topMostMerger(), top);
    EXPECT_EQ(top->indexInGroup(), 3);
    EXPECT_TRUE(top->dirtyAllAfterReconnect());
}

TEST_F(KivGroupMergerTest, NeighbourQueriesWithinTheConnectedChildren) {
    int position = 0;
    build(root, "LCCML", QString(), position);
    root->updateConnectedMergersOfTree();
    const auto& base = *nodes["0"];
    EXPECT_EQ(root->connectedClippingMaskMergersOverMerger(base).size(), 2u);
    EXPECT_EQ(root->connectedMaskMergersOverMerger(base).size(), 1u);
    EXPECT_EQ(root->lastConnectedClippingMergerOverMerger(base), nodes["2"]);
    EXPECT_EQ(root->connectedNotMaskingMergerBelowMerger(*nodes["4"]), nodes["0"]);
    EXPECT_EQ(root->topMostConnectedNotMaskingMerger(), nodes["4"]);
    EXPECT_TRUE(root->connectedClippingMaskMergersBelowMerger(*nodes["1"]).empty());
    EXPECT_EQ(root->connectedMaskingMergersBelowMerger(*nodes["3"]).front(), nodes["2"]);
    EXPECT_FALSE(nodes["1"]->hasConnectedMask());
    EXPECT_TRUE(base.hasConnectedMask());
    EXPECT_TRUE(base.hasConnectedClippingMask());
}

TEST_F(KivGroupMergerTest, PassThroughChildrenGetGroupMergeNodes) {
    int position = 0;
    build(root, "L[LML]", QString(), position);
    root->updateConnectedMergersOfTree();
    EXPECT_TRUE(nodes["1.0"]->needsMergeNode() && nodes["1.0"]->needsGroupMergeNode());
    EXPECT_TRUE(nodes["1.1"]->needsMergeNode() && !nodes["1.1"]->needsGroupMergeNode());
    EXPECT_FALSE(nodes["1.2"]->needsMergeNode());
    EXPECT_TRUE(nodes["1.2"]->needsGroupMergeNode());
    EXPECT_EQ(nodes["1.2"]->mergeNode(), nullptr);
}

// A layer of a type no class reads is kept where it was and written back with
// everything it held.
TEST_F(KivGroupMergerTest, DictionaryKeepsTheOrderAndUnknownTypes) {
    int position = 0;
    build(root, "L(LL)L", QString(), position);
    QVariantMap dictionary = root->dictionaryValue();
    EXPECT_EQ(dictionary.value("type").toString(), "root");
    QVariantList layers = dictionary.value("layers").toList();
    QVariantMap unknown = layers[0].toMap();
    unknown["type"] = "sparkles";
    unknown["name"] = "Sparkles";
    unknown["sparkle"] = QVariantMap{{"count", 7}};
    layers.insert(1, unknown);
    dictionary["layers"] = layers;
    const auto restored = KivRootLayers::initWithDictionary(dictionary, image);
    QStringList names;
    for (const auto& merger : restored->allDescendants()) names << merger->name();
    EXPECT_EQ(names, QStringList({"0", "Sparkles", "1.0", "1.1", "1", "2"}));
    EXPECT_EQ(restored->mergerAtIndex(1)->groupMerger(), restored);
    EXPECT_EQ(restored->mergerAtIndex(2)->groupMerger(), restored);
    EXPECT_EQ(restored->dictionaryValue().value("layers").toList().at(1).toMap(), unknown);
    QVariantMap untyped = unknown;
    untyped.remove("type");
    layers[1] = untyped;
    dictionary["layers"] = layers;
    const auto withoutType = KivRootLayers::initWithDictionary(dictionary, image);
    EXPECT_EQ(withoutType->numberOfMergers(), 3u) << "an entry without a type name is nothing to keep";
    withoutType->cleanup();
    const auto copy = std::static_pointer_cast<KivGroupMerger>(nodes["1"]->copy());
    EXPECT_EQ(copy->numberOfMergers(), 2u);
    EXPECT_NE(copy->mergerAtIndex(0), nodes["1.0"]);
    EXPECT_EQ(copy->mergerAtIndex(0)->groupMerger(), copy);
    restored->cleanup();
}

TEST_F(KivGroupMergerTest, ResizeWithScaleRoundsContentRectangles) {
    const auto content = KivMerger::makeWithImage<ProbeContent>(image);
    content->rect = CGRectMake(0, 0, 101, 75);
    root->attachMerger(content, 0);
    root->resizeWithScale(CGPointMake(0.5, 0.5), 1, 72);
    EXPECT_EQ(content->resizedTo.width, 51);
    EXPECT_EQ(content->resizedTo.height, 38);
}

}  // namespace
