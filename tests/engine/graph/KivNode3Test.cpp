#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivStorageManager.h"
#include "tests/engine/graph/GraphNodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using NodeList = KivNode3::NodeList;

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(testsupport::makeTemporaryDirectory());
        KivProcessingManager::resetSharedInstance();
    }
    void TearDown() override {
        for (const auto& node : made) node->cleanup();
        KivProcessingManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
    }
    std::shared_ptr<KivNode3> node(const char* name, double spread = 0) {
        auto operation = SpreadingOperation::createOperation();
        operation->spread = spread;
        made.push_back(nodeWith(operation, QString::fromLatin1(name)));
        return made.back();
    }
    static SpreadingOperation& operationOf(const std::shared_ptr<KivNode3>& n) {
        return static_cast<SpreadingOperation&>(*n->operation());
    }
    NodeList made;
};

TEST_F(NodeTest, identifiersGrowFromTheCounterAndNamesHaveADefault) {
    auto a = KivNode3::createNode();
    auto b = KivNode3::createNode();
    EXPECT_GE(a->identifier(), 1000);
    EXPECT_EQ(b->identifier(), a->identifier() + 1);
    EXPECT_EQ(a->name(), QStringLiteral("Default Node"));
    EXPECT_EQ(a->graphMipmapLevel(), -1);
}

TEST_F(NodeTest, linksAreSymmetricAndPresentOnce) {
    auto parent = node("parent"), child = node("child");
    child->connectToParentNode(parent);
    child->connectToParentNode(parent);
    EXPECT_EQ(parent->childNodes(), NodeList{child});
    EXPECT_EQ(child->parentNodes(), NodeList{parent});
    parent->disconnectChildNode(child);
    EXPECT_FALSE(parent->hasChild());
    EXPECT_FALSE(child->hasParent());
}

// A node that is gone leaves a dead link behind: the child and parent
// queries count only the nodes still alive, wherever the dead one sits.
TEST_F(NodeTest, childQueriesSkipNodesThatAreGone) {
    auto parent = node("parent"), first = node("first"), last = node("last");
    auto gone = KivNode3::createNode();
    first->connectToParentNode(parent);
    gone->connectToParentNode(parent);
    last->connectToParentNode(parent);
    auto goneParent = KivNode3::createNode();
    first->connectToParentNode(goneParent);
    goneParent.reset();
    gone.reset();
    EXPECT_EQ(parent->firstChild(), first);
    EXPECT_EQ(parent->secondChild(), last);
    EXPECT_EQ(parent->lastChild(), last);
    EXPECT_EQ(parent->indexOfChild(*last), 1);
    EXPECT_EQ(parent->indexOfChild(*parent), -1);
    EXPECT_EQ(parent->childCount(), 2u);
    EXPECT_TRUE(parent->hasTwoOrMoreChildren());
    EXPECT_EQ(first->parentCount(), 1u);
    EXPECT_EQ(first->thisOrParentNodeWithMipmapBuffer(), nullptr);
    parent->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 512, 512), 1));
    // The last parent alive is the one followed.
    EXPECT_EQ(first->thisOrParentNodeWithMipmapBuffer(), parent);
    EXPECT_TRUE(first->hasParent());
    EXPECT_FALSE(first->hasChild());

    auto lone = node("lone");
    auto onlyChild = KivNode3::createNode();
    onlyChild->connectToParentNode(lone);
    auto otherChild = node("other");
    otherChild->connectToParentNode(lone);
    onlyChild.reset();
    // One child alive of two links is no pair of inputs.
    EXPECT_EQ(lone->childCount(), 1u);
    EXPECT_FALSE(lone->hasTwoOrMoreChildren());
    otherChild->disconnectFromParentNode(lone);
    EXPECT_FALSE(lone->hasChild());
    EXPECT_EQ(lone->firstChild(), nullptr);
    EXPECT_EQ(lone->lastChild(), nullptr);
}

// The links walked without locking are those locked, in the same order, after
// every change: a link made, moved or undone, a linked node gone.
TEST_F(NodeTest, linksWalkedWithoutLockingFollowEveryChange) {
    auto parent = node("parent"), a = node("a"), c = node("c");
    // Held here alone, to be let go.
    auto b = KivNode3::createNode();
    const auto same = [&](const std::shared_ptr<KivNode3>& n) {
        std::vector<const KivNode3*> children, parents, lockedChildren, lockedParents;
        n->forEachLinkedChild([&](const KivNode3& each) { children.push_back(&each); });
        n->forEachLinkedParent([&](const KivNode3& each) { parents.push_back(&each); });
        for (const auto& each : n->childNodes()) lockedChildren.push_back(each.get());
        for (const auto& each : n->parentNodes()) lockedParents.push_back(each.get());
        return children == lockedChildren && parents == lockedParents;
    };
    const auto check = [&](const char* step) {
        for (const auto& n : {parent, a, c}) EXPECT_TRUE(same(n)) << step << ", " << n->name().toStdString();
    };
    check("none");
    for (const auto& child : {a, b, c}) child->connectToParentNode(parent);
    check("linked");
    EXPECT_EQ(parent->indexOfChild(*c), 2);
    c->moveToTopInParentNode(parent);
    check("moved");
    EXPECT_EQ(parent->indexOfChild(*c), 0);
    a->disconnectFromParentNode(parent);
    check("unlinked");
    EXPECT_EQ(parent->indexOfChild(*a), -1);
    b.reset();
    check("gone");
    EXPECT_EQ(parent->childCount(), 1u);
    a->connectToParentNode(c);
    parent->disconnectAllChildren();
    check("all undone");
}

// The buffered node above is kept between asks and follows every change on
// the way up: a parent linked or unlinked, a node on the way gone, a buffer
// given or taken.
TEST_F(NodeTest, theBufferedNodeAboveFollowsChangesOnTheWay) {
    auto leaf = node("leaf"), middle = node("middle"), top = node("top");
    leaf->connectToParentNode(middle);
    middle->connectToParentNode(top);
    top->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 512, 512), 1));
    EXPECT_EQ(leaf->thisOrParentNodeWithMipmapBuffer(), top);

    // Held here alone, to be let go.
    auto other = KivNode3::createNode();
    other->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 512, 512), 1));
    leaf->connectToParentNode(other);
    EXPECT_EQ(leaf->thisOrParentNodeWithMipmapBuffer(), other) << "the last parent is followed";
    other.reset();
    EXPECT_EQ(leaf->thisOrParentNodeWithMipmapBuffer(), top) << "a parent gone";

    middle->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 512, 512), 1));
    EXPECT_EQ(leaf->thisOrParentNodeWithMipmapBuffer(), middle);
    middle->setMipmapBuffer(nullptr);
    middle->disconnectFromParentNode(top);
    EXPECT_EQ(leaf->thisOrParentNodeWithMipmapBuffer(), nullptr) << "unlinked on the way";

    auto again = node("again");
    again->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 512, 512), 1));
    middle->connectToParentNode(again);
    EXPECT_EQ(leaf->thisOrParentNodeWithMipmapBuffer(), again);
    again->cleanup();
    EXPECT_EQ(leaf->thisOrParentNodeWithMipmapBuffer(), nullptr) << "cleaned up on the way";
}

TEST_F(NodeTest, theTopIsFoundThroughTheOnlyOrTheLastParent) {
    auto first = node("first"), last = node("last"), top = node("top"), leaf = node("leaf");
    EXPECT_EQ(leaf->topNode(), leaf);
    leaf->connectToParentNode(first);
    leaf->connectToParentNode(last);
    last->connectToParentNode(top);
    EXPECT_EQ(leaf->topNode(), top);
    // The cache holds until a wiring change next to the node clears it.
    last->disconnectFromParentNode(top);
    EXPECT_EQ(leaf->topNode(), last);
}

TEST_F(NodeTest, traversalsVisitEachNodeOnceDepthFirst) {
    auto top = node("top"), left = node("left"), right = node("right"), shared = node("shared");
    left->connectToParentNode(top);
    right->connectToParentNode(top);
    shared->connectToParentNode(left);
    shared->connectToParentNode(right);
    EXPECT_EQ(top->allChildrenIncludingSelf(true), (NodeList{top, left, shared, right}));
    EXPECT_EQ(top->allChildrenIncludingSelf(false), (NodeList{left, shared, right}));
    EXPECT_EQ(shared->allParentsIncludingSelf(true), (NodeList{shared, left, top, right}));
    EXPECT_EQ(top->getNodeByIdentifier(shared->identifier()), shared);
    EXPECT_EQ(top->getNodeByIdentifier(top->identifier()), nullptr);
}

TEST_F(NodeTest, cleanupRemovesEveryLinkAndDropsTheOperation) {
    auto top = node("top"), middle = node("middle"), leaf = node("leaf");
    middle->connectToParentNode(top);
    leaf->connectToParentNode(middle);
    middle->cleanup();
    EXPECT_FALSE(top->hasChild());
    EXPECT_FALSE(leaf->hasParent());
    EXPECT_EQ(middle->operation(), nullptr);
}

// The kinds of operation the graph processor asks a node for follow the
// operation set on it, and go with it at cleanup.
TEST_F(NodeTest, theOperationsKindFollowsTheOperationSet) {
    auto each = node("each");
    EXPECT_EQ(each->singleInputPassOperation(), nullptr);
    EXPECT_FALSE(each->hasAverageMergeOperation());
    const auto single = KivFullBlendSingleInputOperation::createOperation();
    each->setOperation(single);
    EXPECT_EQ(each->singleInputPassOperation(), single.get());
    EXPECT_FALSE(each->hasAverageMergeOperation());
    each->setOperation(KivAverageMergeOperation::createOperation());
    EXPECT_EQ(each->singleInputPassOperation(), nullptr);
    EXPECT_TRUE(each->hasAverageMergeOperation());
    each->cleanup();
    EXPECT_FALSE(each->hasAverageMergeOperation());
    each->setOperation(single);
    each->cleanup();
    EXPECT_EQ(each->singleInputPassOperation(), nullptr);
}

TEST_F(NodeTest, theBufferIsNamedWithoutATrailingBlankAndDigit) {
    auto layer = node("Layer 3");
    layer->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 100, 100), 1));
    EXPECT_EQ(layer->mipmapBuffer()->name(), QStringLiteral("Layer Mipmap Buffer"));
    layer->setName(QStringLiteral("Paper"));
    EXPECT_EQ(layer->mipmapBuffer()->name(), QStringLiteral("Paper Mipmap Buffer"));
    EXPECT_EQ(layer->tiledBufferInLevel(0), layer->tiledBufferInLevel(1));
}

// Tiles of a 2048 × 512 buffer: four in a row at level 1.
std::vector<bool> dirtyFlags(const std::shared_ptr<KivMipmapBuffer>& buffer) {
    std::vector<bool> flags;
    for (int x = 0; x < 4; ++x) flags.push_back(buffer->bufferInLevel(1)->storageAtLocation(CGPointMake(x, 0))->dirty());
    return flags;
}

void cleanAll(const std::shared_ptr<KivMipmapBuffer>& buffer) {
    for (const auto& tile : buffer->bufferInLevel(1)->allStorages()) tile->setDirty(false);
}

TEST_F(NodeTest, dirtinessClimbsAndWidensThroughSpreadingOperations) {
    auto layer = node("layer"), blur = node("blur", 100), top = node("top");
    layer->connectToParentNode(blur);
    blur->connectToParentNode(top);
    const CGRect everything = CGRectMake(0, 0, 2048, 512);
    for (const auto& n : {layer, blur, top}) n->setMipmapBuffer(mipmapBufferOver(everything, 1));
    for (const auto& n : {layer, blur, top}) cleanAll(n->mipmapBuffer());

    // A change inside the second tile near its left edge.
    layer->dirtyRect(CGRectMake(520, 10, 10, 10));
    EXPECT_EQ(dirtyFlags(layer->mipmapBuffer()), (std::vector<bool>{false, true, false, false}));
    // The blur reaches 100 units to the left, into the first tile, for itself and above.
    EXPECT_EQ(dirtyFlags(blur->mipmapBuffer()), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(dirtyFlags(top->mipmapBuffer()), (std::vector<bool>{true, true, false, false}));

    for (const auto& n : {layer, blur, top}) cleanAll(n->mipmapBuffer());
    const int askedBefore = operationOf(blur).destRectCalls;
    layer->dirtyAll();
    EXPECT_EQ(operationOf(blur).destRectCalls, askedBefore);
    EXPECT_EQ(dirtyFlags(top->mipmapBuffer()), (std::vector<bool>(4, true)));
}

// A change that what reads a node shows only within an area (a source seen
// through a mask): the node and the mipmap node above it are marked all over,
// the nodes past that only within the area, or not at all for an empty one;
// an operation past the chain widens what it is given as before.
TEST_F(NodeTest, aChangeShownOnlyWithinAnAreaPassesTheChainOnlyThere) {
    auto content = node("content"), mipmap = node("mipmap"), mask = node("mask", 100), top = node("top");
    mipmap->setOperation(KivMipmapOperation::createOperation());
    content->connectToParentNode(mipmap);
    mipmap->connectToParentNode(mask);
    mask->connectToParentNode(top);
    const CGRect everything = CGRectMake(0, 0, 2048, 512);
    for (const auto& n : {content, mipmap, top}) n->setMipmapBuffer(mipmapBufferOver(everything, 1));
    struct Case {
        CGRect shown;
        std::vector<bool> above;
    };
    const Case cases[] = {{CGRectMake(1100, 10, 4, 4), {false, true, true, false}},
                          {CGRectNull, {false, false, false, false}}};
    for (const Case& c : cases) {
        for (const auto& n : {content, mipmap, top}) cleanAll(n->mipmapBuffer());
        content->dirtyRectShownOnlyWithin(CGRectInfinite, c.shown);
        EXPECT_EQ(dirtyFlags(content->mipmapBuffer()), std::vector<bool>(4, true));
        EXPECT_EQ(dirtyFlags(mipmap->mipmapBuffer()), std::vector<bool>(4, true));
        EXPECT_EQ(dirtyFlags(top->mipmapBuffer()), c.above);
    }
}

// Links to nodes that are gone stay in the lists until rewired: the walk steps
// over them to the live parents after them, and to the live children after them
// under a mipmap operation.
TEST_F(NodeTest, dirtinessStepsOverLinksToNodesThatAreGone) {
    auto layer = node("layer"), first = node("first"), second = node("second");
    auto goneBefore = KivNode3::createNode(), goneBetween = KivNode3::createNode();
    layer->connectToParentNode(goneBefore);
    layer->connectToParentNode(first);
    layer->connectToParentNode(goneBetween);
    layer->connectToParentNode(second);
    goneBefore.reset();
    goneBetween.reset();
    const CGRect everything = CGRectMake(0, 0, 2048, 512);
    for (const auto& n : {layer, first, second}) n->setMipmapBuffer(mipmapBufferOver(everything, 1));
    for (const auto& n : {layer, first, second}) cleanAll(n->mipmapBuffer());
    layer->dirtyRect(CGRectMake(1100, 10, 4, 4));
    const std::vector<bool> third{false, false, true, false};
    EXPECT_EQ(dirtyFlags(first->mipmapBuffer()), third);
    EXPECT_EQ(dirtyFlags(second->mipmapBuffer()), third);

    auto mipmap = node("mipmap");
    mipmap->setOperation(KivMipmapOperation::createOperation());
    auto goneChild = KivNode3::createNode();
    goneChild->connectToParentNode(mipmap);
    layer->connectToParentNode(mipmap);
    goneChild.reset();
    for (const auto& tile : layer->mipmapBuffer()->bufferInLevel(1)->allStorages()) tile->setMipmapDirty(false);
    mipmap->dirtyRect(CGRectMake(1100, 10, 4, 4));
    EXPECT_TRUE(layer->mipmapBuffer()->bufferInLevel(1)->storageAtLocation(CGPointMake(2, 0))->mipmapDirty());
    EXPECT_FALSE(layer->mipmapBuffer()->bufferInLevel(1)->storageAtLocation(CGPointMake(1, 0))->mipmapDirty());
}

// A node holding a mipmap operation marks its children's tiles as needing
// their smaller levels redone; the mark follows the operation the node holds
// now, through a replacement, a removal and a cleanup.
TEST_F(NodeTest, childrenAreMipmapMarkedOnlyUnderAMipmapOperation) {
    auto child = node("child"), parent = node("parent");
    child->connectToParentNode(parent);
    child->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 2048, 512), 1));
    const auto marked = [&] {
        std::vector<bool> flags;
        for (int x = 0; x < 4; ++x)
            flags.push_back(child->mipmapBuffer()->bufferInLevel(1)->storageAtLocation(CGPointMake(x, 0))->mipmapDirty());
        for (const auto& tile : child->mipmapBuffer()->bufferInLevel(1)->allStorages()) tile->setMipmapDirty(false);
        return flags;
    };
    const std::vector<bool> none(4, false), second{false, true, false, false};
    (void)marked();
    const CGRect inSecond = CGRectMake(600, 10, 4, 4);
    struct Step {
        const char* what;
        std::shared_ptr<KivOperation2> operation;
        std::vector<bool> expected;
    };
    const Step steps[] = {{"a plain operation", SpreadingOperation::createOperation(), none},
                          {"a mipmap operation", KivMipmapOperation::createOperation(), second},
                          {"a plain one again", SpreadingOperation::createOperation(), none},
                          {"a mipmap one again", KivMipmapOperation::createOperation(), second},
                          {"no operation", nullptr, none}};
    for (const Step& step : steps) {
        parent->setOperation(step.operation);
        parent->doDirtyRect(inSecond);
        EXPECT_EQ(parent->hasMipmapOperation(), step.expected == second) << step.what;
        EXPECT_EQ(marked(), step.expected) << step.what;
    }
    parent->setOperation(KivMipmapOperation::createOperation());
    parent->cleanup();
    EXPECT_FALSE(parent->hasMipmapOperation());
}

// A layer's mipmap nodes share one buffer: each walk marks it (and the
// layer's tiles for their smaller levels) wherever it is reached from, walk
// after walk, over each walk's own area, the same area again included.
TEST_F(NodeTest, aBufferSharedByMipmapNodesIsMarkedByEveryWalk) {
    auto layer = node("layer"), top = node("top");
    const CGRect everything = CGRectMake(0, 0, 2048, 512);
    layer->setMipmapBuffer(mipmapBufferOver(everything, 1));
    const auto shared = mipmapBufferOver(everything, 1);
    std::shared_ptr<KivNode3> below = layer;
    for (const char* name : {"mip2", "mip3", "mip4"}) {
        made.push_back(nodeWith(KivMipmapOperation::createOperation(), QString::fromLatin1(name)));
        made.back()->setMipmapBuffer(shared);
        below->connectToParentNode(made.back());
        below = made.back();
    }
    below->connectToParentNode(top);
    const auto mipmapFlags = [](const std::shared_ptr<KivMipmapBuffer>& buffer) {
        std::vector<bool> flags;
        for (int x = 0; x < 4; ++x)
            flags.push_back(buffer->bufferInLevel(1)->storageAtLocation(CGPointMake(x, 0))->mipmapDirty());
        return flags;
    };
    for (const auto& [x, expected] : {std::pair{10.0, std::vector<bool>{true, false, false, false}},
                                      std::pair{1030.0, std::vector<bool>{false, false, true, false}},
                                      std::pair{10.0, std::vector<bool>{true, false, false, false}}}) {
        for (const auto& buffer : {layer->mipmapBuffer(), shared}) {
            cleanAll(buffer);
            for (const auto& tile : buffer->bufferInLevel(1)->allStorages()) tile->setMipmapDirty(false);
        }
        layer->dirtyRect(CGRectMake(x, 10, 4, 4));
        EXPECT_EQ(dirtyFlags(shared), expected) << x;
        EXPECT_EQ(mipmapFlags(layer->mipmapBuffer()), expected) << x;
        EXPECT_EQ(mipmapFlags(shared), expected) << x;
        const auto tile = shared->bufferInLevel(1)->storageAtLocation(CGPointMake(x < 512 ? 0 : 2, 0));
        EXPECT_TRUE(CGRectEqualToRect(tile->dirtyRectInDocumentSpace(), CGRectMake(x, 10, 4, 4))) << x;
    }
}

TEST_F(NodeTest, dirtinessReachesEachAncestorOnceOnDeepSharedGraphs) {
    // Forty levels of two spreading nodes, each fed by both nodes of the level below:
    // without remembering where it has been, the walk would take 2^40 steps.
    const int depth = 40;
    NodeList below = {node("base")};
    for (int level = 0; level < depth; ++level) {
        NodeList row = {node("left", 1), node("right", 1)};
        for (const auto& upper : row) {
            for (const auto& lower : below) lower->connectToParentNode(upper);
        }
        below = row;
    }
    auto top = node("top");
    for (const auto& n : below) n->connectToParentNode(top);
    top->setMipmapBuffer(mipmapBufferOver(CGRectMake(0, 0, 2048, 512), 1));
    cleanAll(top->mipmapBuffer());

    made.front()->dirtyRect(CGRectMake(700, 100, 1, 1));
    // Forty spreads of one unit each reach the top.
    EXPECT_EQ(dirtyFlags(top->mipmapBuffer()), (std::vector<bool>{false, true, false, false}));
    int asked = 0;
    for (const auto& n : made) {
        if (n != top) asked += operationOf(n).destRectCalls;
    }
    // Each node is asked once per distinct area reaching it, at most one per level below it.
    EXPECT_LE(asked, 2 * depth * (depth + 1));
}

class MipmapWiringTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        layer = std::make_unique<Layer>(SpreadingOperation::createOperation(),
                                        mipmapBufferOver(CGRectMake(0, 0, 512, 512), 4));
        display = node("display");
        other = node("other");
        layer->content->connectToParentNode(display);
        other->connectToParentNode(display);
    }
    void TearDown() override {
        layer.reset();
        NodeTest::TearDown();
    }
    std::unique_ptr<Layer> layer;
    std::shared_ptr<KivNode3> display, other;
};

TEST_F(MipmapWiringTest, aLevelTwoFixPutsTheLevelTwoChainNodeInTheFirstPlace) {
    display->fixGraphMipmapForLevel(2, false);
    EXPECT_EQ(display->childNodes(), (NodeList{layer->chain[1], other}));
    EXPECT_EQ(display->graphMipmapLevel(), 2);
    // The chain keeps its own links.
    EXPECT_EQ(layer->chain[1]->firstChild(), layer->chain[0]);

    display->fixGraphMipmapForLevel(4, false);
    EXPECT_EQ(display->childNodes(), (NodeList{layer->chain[3], other}));
    display->fixGraphMipmapForLevel(1, false);
    EXPECT_EQ(display->childNodes(), (NodeList{layer->chain[0], other}));
    display->fixGraphMipmapForLevel(0, false);
    EXPECT_EQ(display->childNodes(), (NodeList{layer->content, other}));
}

TEST_F(MipmapWiringTest, aFixForTheSameLevelRewiresOnlyAfterInvalidation) {
    display->fixGraphMipmapForLevel(2, false);
    // Wired by hand back to the content: the same level without force changes nothing.
    display->disconnectChildNode(layer->chain[1]);
    layer->content->connectToParentNode(display);
    layer->content->moveToTopInParentNode(display);
    display->fixGraphMipmapForLevel(2, false);
    EXPECT_EQ(display->firstChild(), layer->content);
    display->invalidateMipmapConnections();
    display->fixGraphMipmapForLevel(2, false);
    EXPECT_EQ(display->firstChild(), layer->chain[1]);
}

TEST_F(MipmapWiringTest, aReplacedChildKeepsItsInputEvenBehindOthers) {
    // A third input after a plain node: replacing the second-place layer must not
    // move it behind the third.
    display->disconnectAllChildren();
    auto third = node("third");
    other->connectToParentNode(display);
    layer->content->connectToParentNode(display);
    third->connectToParentNode(display);
    node("under the third")->connectToParentNode(third);  // not a leaf: left alone
    display->fixGraphMipmapForLevel(3, false);
    EXPECT_EQ(display->childNodes(), (NodeList{other, layer->chain[2], third}));
}

}  // namespace
