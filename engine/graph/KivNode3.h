#pragma once

#include "engine/storage/KivPixelFormat.h"
#include "platform/CGRect.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KivFullBlendSingleInputOperation;
class KivMipmapBuffer;
class KivOperation2;
class KivTiledBuffer;

// One vertex of the compositing graph. It holds one pixel operation whose inputs
// are its children's outputs (child k feeds input k + 1, for the first four) and
// whose output feeds its parents, and optionally a mipmap buffer that caches its
// output tiles per level. The node keeps the wiring, carries dirtiness up to the
// display node and re-wires the layers' mipmap chains for the displayed level; the
// graph processor does the pixel work.
//
// The links between nodes are mutual and non-owning: the document object that
// made a node owns it and calls cleanup() before letting it go. Graphs are
// acyclic. Main thread only.
class KivNode3 : public std::enable_shared_from_this<KivNode3> {
public:
    using NodePtr = std::shared_ptr<KivNode3>;
    using NodeList = std::vector<NodePtr>;

    static NodePtr createNode();
    ~KivNode3();
    KivNode3(const KivNode3&) = delete;
    KivNode3& operator=(const KivNode3&) = delete;

    // --- Configuration -------------------------------------------------------------
    // Also makes this node the operation's node.
    void setOperation(std::shared_ptr<KivOperation2> operation);
    const std::shared_ptr<KivOperation2>& operation() const { return operation_; }
    // The real operation while a pass-through stands in for it during a preview.
    const std::shared_ptr<KivOperation2>& operationBak() const { return operationBak_; }
    void setOperationBak(std::shared_ptr<KivOperation2> operation) { operationBak_ = std::move(operation); }
    const std::shared_ptr<KivMipmapBuffer>& mipmapBuffer() const { return mipmapBuffer_; }
    // Both rename the mipmap buffer after the node.
    void setMipmapBuffer(std::shared_ptr<KivMipmapBuffer> buffer);
    void setName(const QString& name);
    // Stores the name without renaming the mipmap buffer.
    void setNames(const QString& name) { name_ = name; }
    const QString& name() const { return name_; }
    // Names the buffer "<name> Mipmap Buffer", without a trailing blank and digit.
    void updateMipmapBufferName();

    int32_t graphMipmapLevel() const { return graphMipmapLevel_; }
    void setGraphMipmapLevel(int32_t level) { graphMipmapLevel_ = level; }
    int32_t identifier() const { return identifier_; }
    void setIdentifier(int32_t identifier) { identifier_ = identifier; }
    int64_t forcedOutputFormat() const { return forcedOutputFormat_; }
    void setForcedOutputFormat(int64_t format) { forcedOutputFormat_ = format; }
    bool forceOutputFormat() const { return forceOutputFormat_; }
    void setForceOutputFormat(bool force) { forceOutputFormat_ = force; }

    QString description() const;

    // --- Queries -------------------------------------------------------------------
    // The consumers of this node's output, in link order.
    NodeList parentNodes() const;
    // The inputs, in input order.
    NodeList childNodes() const;
    void setParentNodes(const NodeList& nodes);
    void setChildNodes(const NodeList& nodes);
    // Calls f with each live parent (child) in link order, without gathering a list.
    // f must not rewire this node.
    template <class F>
    void forEachParentNode(F&& f) const {
        forEachLive(parentNodes_, f);
    }
    template <class F>
    void forEachChildNode(F&& f) const {
        forEachLive(childNodes_, f);
    }
    // The same walks over plain references, with no link locked: each link's node
    // is found once and kept until the links change (this node's count), and a
    // link whose node is gone is passed over. f must not rewire this node.
    template <class F>
    void forEachLinkedParent(F&& f) const {
        visitLinked(parentNodes_, parentCache_, f);
    }
    template <class F>
    void forEachLinkedChild(F&& f) const {
        visitLinked(childNodes_, childCache_, f);
    }
    bool hasChild() const { return anyLive(childNodes_); }
    bool hasParent() const { return anyLive(parentNodes_); }
    bool hasTwoOrMoreChildren() const { return liveCount(childNodes_) >= 2; }
    // How many live children (parents) there are, without gathering a list.
    std::size_t childCount() const { return liveCount(childNodes_); }
    std::size_t parentCount() const { return liveCount(parentNodes_); }
    NodePtr firstChild() const;
    NodePtr secondChild() const;
    NodePtr lastChild() const;
    // Position of the child in the child list; -1 when it is not a child.
    int indexOfChild(const KivNode3& child) const;

    bool hasMipmapBuffer() const { return mipmapBuffer_ != nullptr; }
    // The operation is a mipmap operation: the node is one of a layer's mipmap chain.
    bool hasMipmapOperation() const { return mipmapOperation_; }
    // The operation as a layer's single-input pass, or null; and whether it is an
    // average merge. Both found once when the operation is set: the graph
    // processor asks at every node of every tile, where a cast that fails is dear.
    const KivFullBlendSingleInputOperation* singleInputPassOperation() const { return singleInputPass_; }
    bool hasAverageMergeOperation() const { return averageMergeOperation_; }
    NodePtr parentMipmapNode() const;
    NodePtr childMipmapNode() const;
    // The mipmap buffer's tiled buffer of the level (0 read as 1), or null.
    std::shared_ptr<KivTiledBuffer> tiledBufferInLevel(int32_t level) const;
    // The same question, without taking a reference to the buffer.
    bool hasTiledBufferInLevel(int32_t level) const;
    // That buffer as a plain pointer, or null, with no reference taken: for look-ups
    // done at once, while the mipmap buffer keeps the level.
    KivTiledBuffer* tiledBufferPointerInLevel(int32_t level) const;
    // This node when it has a mipmap buffer, else the first found through first children.
    NodePtr thisOrChildNodeWithMipmapBuffer();
    // This node when it has a mipmap buffer, else the first found through last
    // parents; kept until a node on the way changes.
    NodePtr thisOrParentNodeWithMipmapBuffer();
    // That node's mipmap buffer, or null, without taking a reference to the node.
    KivMipmapBuffer* thisOrParentMipmapBuffer();

    // The top of the graph seen from here (through the only or the last parent), cached.
    NodePtr topNode();
    void setTopNode(const NodePtr& node) { topNode_ = node; }
    // The node and every descendant (ancestor), depth first, each once.
    NodeList allChildrenIncludingSelf(bool includeSelf);
    NodeList allParentsIncludingSelf(bool includeSelf);
    void doAllChildren(NodeList& list);
    void doAllParents(NodeList& list);
    // Searches under the top node (never matching the top node itself).
    NodePtr getNodeByIdentifier(int32_t identifier);
    bool checkConsistency();

    // --- Answers kept about the graph around -------------------------------------------
    // Counts the changes to this node that walks of the graph read: its links, its
    // operation (and whether that operation has input points), its mipmap buffer,
    // a linked node going away. Levels a buffer gains or loses are not counted:
    // answers check those themselves.
    uint64_t revision() const { return revision_; }
    void markChanged() { ++revision_; }
    // An answer about the graph around this node at a level, kept here: it holds
    // while every node it looked at keeps what it was looked at for: its count,
    // whether it has a tiled buffer at the level, or both. A walk down lists the
    // nodes walked through before their children, a walk up before their parents,
    // so that a node gone away is never read: the node read before it, linked to
    // it, counted its going.
    struct WalkAnswer {
        enum class Check : uint8_t { RevisionAndBuffer, Buffer, Revision };
        struct Look {
            const KivNode3* node = nullptr;
            // Whether the node is still there, read before the node is.
            std::weak_ptr<const KivNode3> alive;
            uint64_t revision = 0;
            bool buffered = false;
            Check check = Check::RevisionAndBuffer;
        };
        int32_t level = -1;
        bool value = false;
        // The node found, where the answer is one; alive while the answer holds.
        KivNode3* found = nullptr;
        std::vector<Look> looks;
        // The input of each node looked at after the first that the answer names,
        // for answers that name one (1 to 4; 0 for none).
        std::vector<int32_t> inputs;
        bool holds(int32_t level) const;
    };
    // Whether every draw down to the nodes with tiles of their own reads its inputs
    // at the pixel it writes (see KivGraphProcessor).
    WalkAnswer& pointwiseAnswer() const { return pointwiseAnswer_; }
    // This node and every descendant, as allChildrenIncludingSelf lists them, each
    // looked at for its count alone (the level is unused).
    WalkAnswer& nodesBelowAnswer() const { return nodesBelowAnswer_; }
    // This node, then every live parent in link order, each looked at for its
    // count alone (the level is unused), with the input of each parent that the
    // node's output fills (see KivGraphProcessor::passOutputToParentsWithNode).
    WalkAnswer& outputInputsAnswer() const { return outputInputsAnswer_; }

    // --- Wiring --------------------------------------------------------------------
    // Appends this node to the parent's children (each link once).
    void connectToParentNode(const NodePtr& parent);
    // Moves this node, already a child of the parent, to its first input.
    void moveToTopInParentNode(const NodePtr& parent);
    void disconnectFromParentNode(const NodePtr& parent);
    void disconnectChildNode(const NodePtr& child);
    void disconnectFromAllParents();
    void disconnectAllChildren();
    void disconnect();
    // Disconnects, then drops the operation and the mipmap buffer.
    void cleanup();
    // Clears the top-node cache here and on the direct parents and children.
    void invalidateTopNode();

    // --- Dirty marking (document space) ------------------------------------------------
    void dirtyAll();
    // Marks this node's output and everything above it out of date over the
    // rectangle, widened by each operation that spreads pixels; cancels a running
    // asynchronous pass.
    void dirtyRect(CGRect rect);
    // dirtyRect for a node whose consumers show its change only within `shown`
    // (a source read through a mask clear elsewhere): the node and the mipmap
    // nodes directly above it are marked over the rectangle, what lies above
    // them only over its part within `shown`, and nothing for an empty one.
    void dirtyRectShownOnlyWithin(CGRect rect, CGRect shown);
    // Marks this node's tiles and those of the mipmap nodes directly above it.
    void dirtyUpToMipmapNodeRect(CGRect rect);
    void doDirtyRect(CGRect rect);

    // --- Mipmap wiring -------------------------------------------------------------------
    // The next fix on this top node re-wires.
    void invalidateMipmapConnections() { graphMipmapLevel_ = -1; }
    // Wires the graph under the top node so that consumers read each layer's
    // mipmap chain at the level (0: the content nodes at full resolution).
    void fixGraphMipmapForLevel(int32_t level, bool force);
    void doFixGraphMipmapForLevel(int32_t level);

private:
    KivNode3();
    using Links = std::vector<std::weak_ptr<KivNode3>>;
    static NodeList lock(const Links& links);
    // Without gathering the list: whether a linked node is alive, and the
    // index-th alive one (counted from the back when asked), or null.
    static bool anyLive(const Links& links);
    static std::size_t liveCount(const Links& links);
    static NodePtr liveAt(const Links& links, std::size_t index, bool fromBack);
    template <class F>
    static void forEachLive(const Links& links, F& f) {
        for (const auto& link : links)
            if (const NodePtr node = link.lock()) f(node);
    }
    // The node of each link, found when the links last changed; null where it was gone then.
    struct LinkCache {
        uint64_t revision = 0;
        bool made = false;
        std::vector<KivNode3*> nodes;
    };
    const std::vector<KivNode3*>& linkedNodes(const Links& links, LinkCache& cache) const;
    template <class F>
    void visitLinked(const Links& links, LinkCache& cache, F& f) const {
        const std::vector<KivNode3*>& nodes = linkedNodes(links, cache);
        for (std::size_t k = 0; k < links.size(); ++k)
            if (!links[k].expired()) f(*nodes[k]);
    }
    static bool contains(const Links& links, const KivNode3* node);
    static void remove(Links& links, const KivNode3* node);
    void moveToPositionInParentNode(const NodePtr& parent, size_t position);
    NodePtr replacementForChild(const NodePtr& child, int32_t level) const;

    bool forceOutputFormat_ = false;
    int32_t graphMipmapLevel_ = -1;
    int32_t identifier_ = 0;
    QString name_ = QStringLiteral("Default Node");
    Links parentNodes_;
    Links childNodes_;
    std::weak_ptr<KivNode3> topNode_;
    std::shared_ptr<KivMipmapBuffer> mipmapBuffer_;
    std::shared_ptr<KivOperation2> operation_;
    // Whether operation_ is a mipmap operation, kept with it: the dirty walk asks at every node.
    bool mipmapOperation_ = false;
    const KivFullBlendSingleInputOperation* singleInputPass_ = nullptr;
    bool averageMergeOperation_ = false;
    std::shared_ptr<KivOperation2> operationBak_;
    int64_t forcedOutputFormat_ = KivPixelFormat::Unassigned;
    uint64_t revision_ = 0;
    mutable WalkAnswer pointwiseAnswer_;
    mutable WalkAnswer nodesBelowAnswer_;
    mutable WalkAnswer outputInputsAnswer_;
    // thisOrParentNodeWithMipmapBuffer's, asked for every node of every tile.
    mutable WalkAnswer bufferAboveAnswer_;
    mutable LinkCache parentCache_;
    mutable LinkCache childCache_;
};
