/*
 * Links operations and their tile buffers into a graph in which children supply inputs and parents
 * consume them. Links are weak in both directions, so the graph keeps no node alive and expired
 * links are passed over. Changes to links, operation or buffer call markChanged, on which the
 * cached link lists and the remembered upward walk rely. A dirty area travels from a node up
 * through its parents, marking tile buffers and growing where an operation spreads its input.
 * Choosing a mipmap level rewires consumers to another node of the same mipmap chain.
 */
#include "engine/graph/KivNode3.h"

#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

#include <QVarLengthArray>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace {

// Atomic, so nodes made on different threads still get different identifiers. The first node gets
// 1000.
std::atomic<int32_t> nextIdentifier{1000};

// typeid on a reference to a polymorphic object names its actual class, not the base. If
// demangling fails, the mangled name is used. QString has copied the characters before the buffer
// is freed, and free accepts the null pointer of a failed call.
QString classNameOf(const KivOperation2& operation) {
    const char* mangled = typeid(operation).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

QString describe(const std::shared_ptr<KivStorage2>& storage) {
    return storage ? storage->description() : QStringLiteral("(null)");
}

}  // namespace

KivNode3::KivNode3() : identifier_(nextIdentifier++) {}

// By now the weak links to this node have expired, but neighbours may still hold its plain address
// in their cached link lists. Marking them changed makes those lists be resolved again before they
// are next used.
KivNode3::~KivNode3() {
    // Answers kept around looked at this node.
    for (const auto& link : parentNodes_)
        if (const NodePtr parent = link.lock()) parent->markChanged();
    for (const auto& link : childNodes_)
        if (const NodePtr child = link.lock()) child->markChanged();
}

// Nodes must be owned by a shared_ptr: setOperation and the walks call shared_from_this, which
// throws on an object that has no such owner.
KivNode3::NodePtr KivNode3::createNode() { return NodePtr(new KivNode3()); }

// --- Configuration -------------------------------------------------------------------

void KivNode3::setOperation(std::shared_ptr<KivOperation2> operation) {
    operation_ = std::move(operation);
    markChanged();
    // The casts are made once here, so that walks can test a flag instead of casting at each node.
    // singleInputPass_ points into operation_ without owning it, so it must change whenever
    // operation_ does.
    mipmapOperation_ = dynamic_cast<const KivMipmapOperation*>(operation_.get()) != nullptr;
    singleInputPass_ = dynamic_cast<const KivFullBlendSingleInputOperation*>(operation_.get());
    averageMergeOperation_ = dynamic_cast<const KivAverageMergeOperation*>(operation_.get()) != nullptr;
    if (operation_) operation_->setNode(shared_from_this());
}

void KivNode3::setMipmapBuffer(std::shared_ptr<KivMipmapBuffer> buffer) {
    mipmapBuffer_ = std::move(buffer);
    markChanged();
    updateMipmapBufferName();
}

void KivNode3::setName(const QString& name) {
    name_ = name;
    updateMipmapBufferName();
}

// Drops the last two characters of a name that ends in a digit, which removes a space and a
// one-digit number: "Layer 3" gives "Layer Mipmap Buffer". A name of a single character is left
// whole. Runs from both setters, so the order of naming the node and giving it a buffer does not
// matter.
void KivNode3::updateMipmapBufferName() {
    if (!mipmapBuffer_) return;
    QString base = name_;
    if (base.size() > 1 && base.back().isDigit()) base.chop(2);
    mipmapBuffer_->setName(QStringLiteral("%1 Mipmap Buffer").arg(base));
}

QString KivNode3::description() const {
    QString text = name_ + QStringLiteral(" Node") + QStringLiteral(" id: %1").arg(identifier_);
    if (mipmapBuffer_) text += QStringLiteral(" *BUF*");
    if (operation_) {
        text += QStringLiteral(" operation:%1").arg(classNameOf(*operation_));
        text += QStringLiteral(" input1:%1").arg(describe(operation_->inputStorage1()));
        text += QStringLiteral(" input2:%1").arg(describe(operation_->inputStorage2()));
        text += QStringLiteral(" output:%1").arg(describe(operation_->outputStorage()));
    } else {
        text += QStringLiteral(" operation:(null)");
    }
    return text;
}

// --- Link lists ---------------------------------------------------------------------------

KivNode3::NodeList KivNode3::lock(const Links& links) {
    // The result holds the live nodes in link order and can be shorter than the links. Its strong
    // references keep the nodes alive while a caller rewires the graph.
    NodeList nodes;
    nodes.reserve(links.size());
    for (const auto& link : links) {
        if (NodePtr node = link.lock()) nodes.push_back(std::move(node));
    }
    return nodes;
}

bool KivNode3::anyLive(const Links& links) {
    return std::any_of(links.begin(), links.end(), [](const auto& link) { return !link.expired(); });
}

std::size_t KivNode3::liveCount(const Links& links) {
    return std::size_t(std::count_if(links.begin(), links.end(), [](const auto& link) { return !link.expired(); }));
}

// The index counts live links only, from either end. For links A, an expired one and C, index 1
// from the front gives C, and index 0 from the back gives C too. Returns null when there are too
// few live links.
KivNode3::NodePtr KivNode3::liveAt(const Links& links, std::size_t index, bool fromBack) {
    // Only the link answered is locked; the others are passed over by whether they expired.
    for (std::size_t k = 0; k < links.size(); ++k) {
        const auto& link = links[fromBack ? links.size() - 1 - k : k];
        if (!link.expired() && index-- == 0) return link.lock();
    }
    return nullptr;
}

// The node must not be null, because an expired link locks to null and would count as a match.
bool KivNode3::contains(const Links& links, const KivNode3* node) {
    return std::any_of(links.begin(), links.end(), [node](const auto& link) { return link.lock().get() == node; });
}

// Expired links are swept out along with the node's own. The order of the remaining links is kept,
// since child order decides which input each child feeds.
void KivNode3::remove(Links& links, const KivNode3* node) {
    std::erase_if(links, [node](const auto& link) {
        const NodePtr locked = link.lock();
        return !locked || locked.get() == node;
    });
}

KivNode3::NodeList KivNode3::parentNodes() const { return lock(parentNodes_); }

KivNode3::NodeList KivNode3::childNodes() const { return lock(childNodes_); }

// Replaces this side of the links only. The parents' child lists are left as they are, unlike in
// connectToParentNode, which writes both sides.
void KivNode3::setParentNodes(const NodeList& nodes) {
    parentNodes_.assign(nodes.begin(), nodes.end());
    markChanged();
}

void KivNode3::setChildNodes(const NodeList& nodes) {
    childNodes_.assign(nodes.begin(), nodes.end());
    markChanged();
}

KivNode3::NodePtr KivNode3::firstChild() const { return liveAt(childNodes_, 0, false); }

KivNode3::NodePtr KivNode3::secondChild() const { return liveAt(childNodes_, 1, false); }

KivNode3::NodePtr KivNode3::lastChild() const { return liveAt(childNodes_, 0, true); }

// The visitor cannot stop early, so the first match is kept and later ones are ignored. Gives -1
// for a node that is not a child.
int KivNode3::indexOfChild(const KivNode3& child) const {
    int index = 0, found = -1;
    forEachLinkedChild([&](const KivNode3& each) {
        if (found < 0 && &each == &child) found = index;
        ++index;
    });
    return found;
}

// Resolves the weak links to plain pointers and reuses them until the revision or the number of
// links changes. An expired link leaves a null in its slot, so slots stay parallel to the links.
// The pointers own nothing: they hold good because a dying node marks its neighbours changed. The
// returned reference is to the cache itself, whose contents the next refill replaces.
const std::vector<KivNode3*>& KivNode3::linkedNodes(const Links& links, LinkCache& cache) const {
    if (cache.made && cache.revision == revision_ && cache.nodes.size() == links.size()) return cache.nodes;
    cache.nodes.resize(links.size());
    for (std::size_t k = 0; k < links.size(); ++k) cache.nodes[k] = links[k].lock().get();
    cache.revision = revision_;
    cache.made = true;
    return cache.nodes;
}

// --- Queries ------------------------------------------------------------------------------

KivNode3::NodePtr KivNode3::parentMipmapNode() const {
    for (const NodePtr& parent : parentNodes()) {
        if (parent->hasMipmapOperation()) return parent;
    }
    return nullptr;
}

KivNode3::NodePtr KivNode3::childMipmapNode() const {
    for (const NodePtr& child : childNodes()) {
        if (child->hasMipmapOperation()) return child;
    }
    return nullptr;
}

// Level 0 or below stands for level 1 here and in the two lookups that follow.
std::shared_ptr<KivTiledBuffer> KivNode3::tiledBufferInLevel(int32_t level) const {
    if (!mipmapBuffer_) return nullptr;
    return mipmapBuffer_->bufferInLevel(level <= 0 ? 1 : level);
}

// Searches the map of levels directly and gives null for a level that is not in it. The pointer is
// borrowed, so it must not outlive the buffer's own entry.
KivTiledBuffer* KivNode3::tiledBufferPointerInLevel(int32_t level) const {
    if (!mipmapBuffer_) return nullptr;
    const auto& buffers = mipmapBuffer_->allBuffers();
    const auto found = buffers.find(level <= 0 ? 1 : level);
    return found == buffers.end() ? nullptr : found->second.get();
}

bool KivNode3::hasTiledBufferInLevel(int32_t level) const {
    return mipmapBuffer_ && mipmapBuffer_->hasBufferInLevel(level <= 0 ? 1 : level);
}

// A remembered answer stands only while every node it looked at is alive and unchanged in the
// respect that was checked: its revision, whether it has a buffer at the level, or both. Expiry is
// tested first because look.node is a plain pointer that may be followed only while the node
// lives. An answer with no looks was never worked out.
bool KivNode3::WalkAnswer::holds(int32_t atLevel) const {
    if (level != atLevel || looks.empty()) return false;
    return std::all_of(looks.begin(), looks.end(), [atLevel](const Look& look) {
        return !look.alive.expired() && (look.check == Check::Buffer || look.node->revision_ == look.revision) &&
               (look.check == Check::Revision || look.node->hasTiledBufferInLevel(atLevel) == look.buffered);
    });
}

// Goes down by the first live child at each step, and gives null if the chain ends without a
// buffer.
KivNode3::NodePtr KivNode3::thisOrChildNodeWithMipmapBuffer() {
    NodePtr node = shared_from_this();
    while (node && !node->hasMipmapBuffer()) node = node->firstChild();
    return node;
}

// Climbs by the last live parent until a node has a buffer, and remembers the result. Each node
// passed is recorded before it is tested, the final one included, so a change to any of them makes
// holds(0) fail and the climb run again. Level 0 is only the key of this answer.
KivNode3::NodePtr KivNode3::thisOrParentNodeWithMipmapBuffer() {
    WalkAnswer& answer = bufferAboveAnswer_;
    if (!answer.holds(0)) {
        answer.level = 0;
        answer.looks.clear();
        NodePtr node = shared_from_this();
        for (;;) {
            answer.looks.push_back({node.get(), node, node->revision_, false, WalkAnswer::Check::Revision});
            if (node->hasMipmapBuffer()) break;
            node = liveAt(node->parentNodes_, 0, true);
            if (!node) break;
        }
        // Null when the climb ran out of parents. That outcome is remembered as well, so a missing
        // buffer does not cost a climb on each call.
        answer.found = node.get();
    }
    // found is among the looks, so an answer that holds also means that this node is alive.
    return answer.found ? answer.found->shared_from_this() : nullptr;
}

// Uses the same remembered climb but returns a plain pointer, which avoids taking a shared
// reference to the node when the answer still holds.
KivMipmapBuffer* KivNode3::thisOrParentMipmapBuffer() {
    if (!bufferAboveAnswer_.holds(0)) (void)thisOrParentNodeWithMipmapBuffer();
    return bufferAboveAnswer_.found ? bufferAboveAnswer_.found->mipmapBuffer_.get() : nullptr;
}

// Climbs by the last live parent and caches the end of the climb as a weak link. The parent links
// must not form a loop, since nothing else would end the climb.
KivNode3::NodePtr KivNode3::topNode() {
    if (NodePtr cached = topNode_.lock()) return cached;
    NodePtr node = shared_from_this();
    for (NodeList parents = node->parentNodes(); !parents.empty(); parents = node->parentNodes()) {
        node = parents.size() == 1 ? parents.front() : parents.back();
    }
    topNode_ = node;
    return node;
}

// Lists nodes depth first with this node at the front, which is why leaving it out means erasing
// the first entry. Where A has children B and C that share child D, the list is A, B, D, C.
KivNode3::NodeList KivNode3::allChildrenIncludingSelf(bool includeSelf) {
    NodeList list;
    doAllChildren(list);
    if (!includeSelf && !list.empty()) list.erase(list.begin());
    return list;
}

KivNode3::NodeList KivNode3::allParentsIncludingSelf(bool includeSelf) {
    NodeList list;
    doAllParents(list);
    if (!includeSelf && !list.empty()) list.erase(list.begin());
    return list;
}

// The walks run every sample: a node is looked for by its address and the
// links are followed one by one, without a list of them made at each node.
void KivNode3::doAllChildren(NodeList& list) {
    // A node already listed ends this branch, so shared nodes appear once and a loop of links
    // cannot recurse for ever.
    if (std::any_of(list.begin(), list.end(), [this](const NodePtr& each) { return each.get() == this; })) return;
    list.push_back(shared_from_this());
    for (const auto& link : childNodes_)
        if (const NodePtr child = link.lock()) child->doAllChildren(list);
}

void KivNode3::doAllParents(NodeList& list) {
    if (std::any_of(list.begin(), list.end(), [this](const NodePtr& each) { return each.get() == this; })) return;
    list.push_back(shared_from_this());
    for (const auto& link : parentNodes_)
        if (const NodePtr parent = link.lock()) parent->doAllParents(list);
}

namespace {

// Compares all children of a node, last to first, before going deeper, so a direct child wins over
// a match further down that branch. The visited set keeps shared nodes from being searched twice.
KivNode3::NodePtr findUnder(const KivNode3& node, int32_t identifier, std::set<const KivNode3*>& visited) {
    if (!visited.insert(&node).second) return nullptr;
    const KivNode3::NodeList children = node.childNodes();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->identifier() == identifier) return *it;
    }
    for (const auto& child : children) {
        if (auto found = findUnder(*child, identifier, visited)) return found;
    }
    return nullptr;
}

}  // namespace

KivNode3::NodePtr KivNode3::getNodeByIdentifier(int32_t identifier) {
    std::set<const KivNode3*> visited;
    return findUnder(*topNode(), identifier, visited);
}

bool KivNode3::checkConsistency() {
    topNode()->allChildrenIncludingSelf(true);
    return true;
}

// --- Wiring ------------------------------------------------------------------------------

void KivNode3::connectToParentNode(const NodePtr& parent) {
    // Writes both sides of the link, and a repeated call adds no duplicate. A new link goes to the
    // end of each list: this node becomes the parent's last input, and the parent becomes the one
    // that topNode and the search for a buffer above climb by.
    if (!parent) return;
    if (!contains(parent->childNodes_, this)) parent->childNodes_.emplace_back(weak_from_this());
    if (!contains(parentNodes_, parent.get())) parentNodes_.emplace_back(parent);
    parent->markChanged();
    markChanged();
    invalidateTopNode();
}

void KivNode3::moveToTopInParentNode(const NodePtr& parent) { moveToPositionInParentNode(parent, 0); }

void KivNode3::disconnectFromParentNode(const NodePtr& parent) {
    if (!parent) return;
    remove(parent->childNodes_, this);
    remove(parentNodes_, parent.get());
    parent->markChanged();
    markChanged();
    invalidateTopNode();
}

void KivNode3::disconnectChildNode(const NodePtr& child) {
    if (!child) return;
    remove(childNodes_, child.get());
    remove(child->parentNodes_, this);
    child->markChanged();
    markChanged();
    invalidateTopNode();
}

void KivNode3::disconnectFromAllParents() {
    // parentNodes() returns a separate list of strong references, so the parents stay alive and
    // the loop is unaffected while links are removed.
    for (const NodePtr& parent : parentNodes()) {
        remove(parent->childNodes_, this);
        parent->markChanged();
    }
    parentNodes_.clear();
    markChanged();
    invalidateTopNode();
}

void KivNode3::disconnectAllChildren() {
    for (const NodePtr& child : childNodes()) {
        remove(child->parentNodes_, this);
        child->markChanged();
    }
    childNodes_.clear();
    markChanged();
    invalidateTopNode();
}

void KivNode3::disconnect() {
    disconnectAllChildren();
    disconnectFromAllParents();
}

void KivNode3::cleanup() {
    disconnect();
    // The operation may be shared with other owners and outlive this node's hold on it, so it is
    // told to forget the node before it is released. The flags and singleInputPass_ describe that
    // operation and are cleared with it.
    if (operation_) operation_->setNode(nullptr);
    operation_.reset();
    mipmapOperation_ = false;
    singleInputPass_ = nullptr;
    averageMergeOperation_ = false;
    mipmapBuffer_.reset();
    markChanged();
}

// Resets the cached top of this node and of the nodes linked directly to it, so that their next
// topNode call climbs again. Callers change the links first, because the neighbours are read from
// the current lists.
void KivNode3::invalidateTopNode() {
    topNode_.reset();
    for (const NodePtr& parent : parentNodes()) parent->topNode_.reset();
    for (const NodePtr& child : childNodes()) child->topNode_.reset();
}

// --- Dirty marking ---------------------------------------------------------------------------

void KivNode3::dirtyAll() { dirtyRect(CGRectInfinite); }

namespace {

// Marks one node and everything above it. Each operation that widens the area
// dirties its own tiles with the widened area and carries it to its ancestors.
// A node reached again with an area it already had is not walked again: the
// marks are the same, and on graphs whose nodes are shared by several consumers
// the repeated walks would multiply. Each node's tiles are marked as
// doDirtyRect marks them, except that a buffer already marked over the same
// area in this walk is not marked again (a layer's mipmap nodes share one
// buffer, reached once from each of them).
//
// A walk may be told that what lies above the node it starts from and the
// mipmap nodes directly above that (the node's own chain) shows the change
// only within an area: past the chain it carries only the part within it.
class DirtyWalk {
public:
    DirtyWalk() = default;
    explicit DirtyWalk(CGRect shown) {
        shown_ = shown;
        limited_ = true;
    }

    // `own`: the node is the walk's first or one of the mipmap nodes directly above it.
    // The links are followed as plain references (marking rewires nothing).
    void visit(const KivNode3& node, CGRect rect, bool own) {
        const Visit here{&node, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
        // The same node with a different area is a new visit; only an exact repeat of both ends
        // the walk here.
        if (!add(seen_, here)) return;
        mark(node, rect);
        // An infinite area already covers everything, so there is nothing to widen.
        if (!CGRectIsInfinite(rect) && node.operation()) {
            const CGRect widened = node.operation()->destRectFromRect(rect);
            if (!CGRectEqualToRect(widened, rect)) {
                // The union keeps the original area even when the operation moves it rather than
                // growing it: 0 to 10 moved to 20 to 30 is marked as 0 to 30.
                const CGRect both = CGRectUnion(rect, widened);
                mark(node, both);
                node.forEachLinkedParent([&](const KivNode3& parent) { carry(parent, both, own); });
            }
        }
        node.forEachLinkedParent([&](const KivNode3& parent) { carry(parent, rect, own); });
    }

private:
    // The limit applies once, at the step out of the starting node's own mipmap chain. Mipmap
    // parents on the chain still get the whole area; the first other parent gets only the part
    // that shows, and nothing if that is empty. With an area of 0 to 100 and a shown part of 50 to
    // 300, the walk goes on with 50 to 100.
    void carry(const KivNode3& parent, CGRect rect, bool own) {
        if (!limited_ || !own) return visit(parent, rect, false);
        if (parent.hasMipmapOperation()) return visit(parent, rect, true);
        const CGRect shown = CGRectIntersection(rect, shown_);
        if (!CGRectIsEmpty(shown)) visit(parent, shown, false);
    }

    // The records of one walk: room for a walk up a document's stack on the
    // stack, a heap list only past that, so that a walk allocates nothing.
    // A handful of records per walk: a linear search beats a tree's allocations.
    template <class Record>
    using Records = QVarLengthArray<Record, 16>;
    // False when the record is there already.
    template <class Record>
    static bool add(Records<Record>& records, const Record& record) {
        // Records match only when all their members are exactly equal, so a slightly different
        // area is treated as a new one.
        if (std::find(records.cbegin(), records.cend(), record) != records.cend()) return false;
        records.append(record);
        return true;
    }
    // A node and the area it was reached with.
    struct Visit {
        const KivNode3* node;
        double x, y, width, height;
        bool operator==(const Visit&) const = default;
    };
    // A buffer, the area and whether the mark was the mipmap one.
    struct Mark {
        // Serves as an identity for comparison; the record never reads through it.
        const KivMipmapBuffer* buffer;
        double x, y, width, height;
        bool mipmap;
        bool operator==(const Mark&) const = default;
    };

    bool firstMark(const KivMipmapBuffer* buffer, CGRect rect, bool mipmap) {
        return add(marked_, Mark{buffer, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, mipmap});
    }

    // Marks two separate things: the node's own tiles as out of date, and, for a mipmap node, its
    // children's tiles as changed since they were last halved. The flag in the record keeps these
    // apart, so one kind of mark on a shared buffer does not suppress the other.
    void mark(const KivNode3& node, CGRect rect) {
        if (const auto& buffer = node.mipmapBuffer(); buffer && firstMark(buffer.get(), rect, false))
            buffer->dirtyTilesInRect(rect);
        if (!node.hasMipmapOperation()) return;
        node.forEachLinkedChild([&](const KivNode3& child) {
            if (const auto& buffer = child.mipmapBuffer(); buffer && firstMark(buffer.get(), rect, true))
                buffer->mipmapDirtyTilesInRect(rect);
        });
    }

    Records<Visit> seen_;
    Records<Mark> marked_;
    CGRect shown_ = CGRectInfinite;
    bool limited_ = false;
};

}  // namespace

// Processing under way is cancelled before the tiles are marked. With no limit on the walk, the
// last argument has no effect.
void KivNode3::dirtyRect(CGRect rect) {
    KivProcessingManager& manager = KivProcessingManager::sharedInstance();
    if (manager.isProcessing()) manager.cancelProcessing();
    DirtyWalk().visit(*this, rect, false);
}

// Passing true starts the walk inside the node's own chain, which is what makes the limit take
// effect further up.
void KivNode3::dirtyRectShownOnlyWithin(CGRect rect, CGRect shown) {
    KivProcessingManager& manager = KivProcessingManager::sharedInstance();
    if (manager.isProcessing()) manager.cancelProcessing();
    DirtyWalk(shown).visit(*this, rect, true);
}

// Climbs through mipmap parents only and stops where none follow. The node's own tiles are marked
// with the area as given, while parents receive it as widened by the operation. Unlike dirtyRect,
// it neither cancels processing nor marks children as changed for halving.
void KivNode3::dirtyUpToMipmapNodeRect(CGRect rect) {
    if (mipmapBuffer_) mipmapBuffer_->dirtyTilesInRect(rect);
    CGRect above = rect;
    if (!CGRectIsInfinite(rect) && operation_) above = operation_->destRectFromRect(rect);
    for (const NodePtr& parent : parentNodes()) {
        if (parent->hasMipmapOperation()) parent->dirtyUpToMipmapNodeRect(above);
    }
}

// Marks this node alone, with no widening and no walk to its parents.
void KivNode3::doDirtyRect(CGRect rect) {
    if (mipmapBuffer_) mipmapBuffer_->dirtyTilesInRect(rect);
    if (hasMipmapOperation()) {
        for (const NodePtr& child : childNodes()) {
            if (child->mipmapBuffer_) child->mipmapBuffer_->mipmapDirtyTilesInRect(rect);
        }
    }
}

// --- Mipmap wiring -----------------------------------------------------------------------------

void KivNode3::fixGraphMipmapForLevel(int32_t level, bool force) {
    // The level the graph is wired for is kept on the top node, so a repeated request returns at
    // once unless forced.
    const NodePtr top = topNode();
    if (top->graphMipmapLevel_ == level && !force) return;
    if (!force && hasMipmapOperation()) return;
    if (!hasChild()) return;
    // The list is complete before the first node is rewired, and it holds the nodes strongly, so
    // swapping links during the loop neither skips nor frees one.
    for (const NodePtr& node : top->allChildrenIncludingSelf(true)) node->doFixGraphMipmapForLevel(level);
    top->graphMipmapLevel_ = level;
}

// Finds the node that should stand in for a child at a level. Level 0 goes below the mipmap nodes
// to their source. Otherwise a child outside a mipmap chain is kept, and one inside it is followed
// up or down: from level 1 to level 3 it climbs through level 2. Null means that the chain ended
// first, which the caller must handle.
KivNode3::NodePtr KivNode3::replacementForChild(const NodePtr& child, int32_t level) const {
    if (level == 0) {
        NodePtr node = child->hasChild() ? child->firstChild() : child;
        while (node && node->hasMipmapOperation()) node = node->firstChild();
        return node;
    }
    if (!child->hasMipmapOperation() && !child->parentMipmapNode()) return child;
    NodePtr node = child;
    if (child->graphMipmapLevel_ < level) {
        node = child->parentMipmapNode();
        while (node && node->graphMipmapLevel_ < level) node = node->parentMipmapNode();
    } else {
        node = child->childMipmapNode();
        while (node && node->graphMipmapLevel_ > level) node = node->childMipmapNode();
    }
    return node;
}

void KivNode3::doFixGraphMipmapForLevel(int32_t level) {
    // Links of mipmap nodes form the chain itself and must stay as they are; only the consumers of
    // a chain are rewired.
    if (hasMipmapOperation()) return;
    const NodePtr self = shared_from_this();
    const NodeList children = childNodes();
    for (size_t i = 0; i < children.size(); ++i) {
        const NodePtr& child = children[i];
        // A child with inputs of its own that is not a mipmap node is an ordinary operation. It
        // stays in place, and its own inputs are handled when the walk reaches it.
        if (!child->hasMipmapOperation() && child->hasChild()) continue;
        if (child->graphMipmapLevel_ == level) continue;
        // A chain without the level keeps the child it has rather than losing the input.
        NodePtr replacement = replacementForChild(child, level);
        if (!replacement) replacement = child;
        disconnectChildNode(child);
        replacement->connectToParentNode(self);
        // Back in the replaced child's place, so that every input keeps its slot.
        replacement->moveToPositionInParentNode(self, i);
    }
}

void KivNode3::moveToPositionInParentNode(const NodePtr& parent, size_t position) {
    // Reorders an existing child and does nothing for a node that is not linked to the parent.
    if (!parent || !contains(parent->childNodes_, this)) return;
    // Removal comes first, so the position counts the list without this node and without expired
    // links. For A, B, C, moving C to 0 gives C, A, B, and a position past the end puts the node
    // last.
    remove(parent->childNodes_, this);
    position = std::min(position, parent->childNodes_.size());
    parent->childNodes_.insert(parent->childNodes_.begin() + static_cast<std::ptrdiff_t>(position), weak_from_this());
    parent->markChanged();
}
