#pragma once

#include "engine/graph/KivLayerCompositor.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/Color.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivAuxStorage;
class KivMergeBatch;
class KivNode3;
class KivOperation2;
class KivStorage2;

// Produces clean pixels for one tile of one node of the graph: the cached tile
// when it is clean, otherwise the node's operation run over its children's clean
// tiles, pulled recursively from the top down. Scratch storages come from the
// storage manager's pools and carry use counts: one for every slot or holder that
// refers to them, given back when it lets go, so that after a request only the
// storage handed to the caller holds a count.
//
// It also runs the loops over a node's dirty tiles: all at once, or one tile per
// main-queue turn with cancellation. One instance, owned by the processing
// manager. Main thread only.
class KivGraphProcessor {
public:
    using NodePtr = std::shared_ptr<KivNode3>;
    using StoragePtr = std::shared_ptr<KivStorage2>;
    using CompletionHandler = std::function<void(bool cancelled)>;
    using StorageHandler = std::function<void(const StoragePtr&)>;

    static std::unique_ptr<KivGraphProcessor> init();
    ~KivGraphProcessor();
    KivGraphProcessor(const KivGraphProcessor&) = delete;
    KivGraphProcessor& operator=(const KivGraphProcessor&) = delete;

    // --- Tile requests --------------------------------------------------------------
    // The node's clean tile at the location (column, row) and level (0 and 1 are
    // full size), or null. A scratch result holds one count that the caller gives
    // back with auxUnlockOperationStorage once it has used the pixels.
    StoragePtr getCleanStorageWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    // The same scratch result made only within `pixels` (the tile's own pixels,
    // origin at its top-left): what lies outside them in it is undefined. Only
    // for a node that draws pixel by pixel; any other is made whole. Given
    // `rows` (rectangles inside `pixels`), the node's own draw may leave what
    // lies outside them undefined too.
    StoragePtr getCleanStorageWithNodeInPixels(const NodePtr& node, CGPoint atLocation, int32_t inLevel,
                                               CGRect pixels, const std::vector<CGRect>& rows = {});
    // Gives a scratch storage's count back; nothing for other storages or null.
    static void auxUnlockOperationStorage(const StoragePtr& storage);
    // The recursive pull: the requested node's tile is returned, any other node's
    // output is handed to its parents' input slots.
    StoragePtr cleanStorageWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);
    void processNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);

    // --- Per-kind processing ---------------------------------------------------------
    void processClearWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    void processCopyWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    void processCopy2WithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    void processLoadWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    void processPlainGPUWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    void processPlainCPUWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    void processGPUWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);
    // Runs the node's operation over the inputs already in its slots, as its mode asks.
    void processWithInputsInPlace(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    void processGPUEqualRectWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);
    void processGPUDiffRectWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);
    void processCPUWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);
    void processMipmapWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);
    void processRetileWithNode(const NodePtr& node, CGPoint atLocation, const NodePtr& reqNode);

    // --- Outputs -------------------------------------------------------------------------
    // The node's tile at the location when it has a tiled buffer at the level, else a
    // pooled scratch tile (one count) placed like that tile.
    // drawOverInput1: the operation is about to draw its whole output on the GPU,
    // so a first input it alone holds may serve as the output (see
    // KivOperation2::canDrawOverInput1).
    void setOperationOutputWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel,
                                    bool drawOverInput1 = false);
    // A pooled scratch of the rectangle (document space) at the level, one count.
    StoragePtr getOutputVRAMStorageWithNode(const NodePtr& node, CGRect rect, int32_t inLevel);
    StoragePtr getOutputRAMStorageWithNode(const NodePtr& node, CGRect rect, int32_t inLevel);
    void applyVRAMStorage(const StoragePtr& storage, const NodePtr& withNode);
    void applyRAMStorage(const StoragePtr& storage, const NodePtr& withNode);

    // --- Cleaning --------------------------------------------------------------------------
    void cleanOperationOutputInputWithNode(const NodePtr& node);
    // Empties the operation's input and output slots, giving their counts back.
    void cleanOperationOf(const KivNode3& node);
    void cleanOperationOutputInputWithNodeAndChildren(const NodePtr& node);
    void cleanInputsInChildren(const NodePtr& node);
    void passOutputToParentsWithNode(const NodePtr& node);

    // --- Geometry (document space) ---------------------------------------------------------------
    CGRect trimmedRectWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    CGRect trimmedOutputRectWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);
    CGRect untrimmedRectWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel);
    // The operation's source area fits in a texture.
    bool allowGPUProcessingWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const NodePtr& reqNode);

    // --- Input assembly ----------------------------------------------------------------------------
    // One texture of the node's first child over the rectangle `inRect` (the part inside
    // the content) and `procRect`, margins filled by the edge mode (1 clear, 2 clamp,
    // 3 wrap, 4 black). A new texture holds one count for the caller; null when the
    // texture would exceed the maximum texture size or no tile lies under it (and no
    // destination is given).
    StoragePtr getCleanVRAMStorageWithNode(const NodePtr& node, CGRect inRect, CGRect procRect, int32_t inLevel,
                                           CGPoint withLocation, const NodePtr& reqNode, const StoragePtr& dest,
                                           const NodePtr& nodeWithMipmapBuffer, int64_t edge);
    StoragePtr getCleanVRAMStorageWithNode(const NodePtr& node, CGRect inRect, int32_t inLevel, const StoragePtr& dest,
                                           int64_t edge);
    // The same in RAM, with the same edge modes; one count for the caller; null when
    // no tile lies under the rectangle.
    StoragePtr getCleanRAMStorageWithNode(const NodePtr& node, CGRect inRect, CGRect procRect, int32_t inLevel,
                                          CGPoint withLocation, const NodePtr& reqNode);
    std::shared_ptr<KivAuxStorage> getFillStorageWithColor(const Color& color, int64_t withFormat);
    std::shared_ptr<KivAuxStorage> getEdgeVerticalStorageWithHeight(double height, int64_t withFormat);
    std::shared_ptr<KivAuxStorage> getEdgeHorizontalStorageWithWidth(double width, int64_t withFormat);

    // --- Loops over dirty tiles --------------------------------------------------------------------
    // Every dirty tile of the node's buffer at the level, at once.
    void processDirtyTilesInNode(const NodePtr& node, int32_t inLevel);
    // Every dirty tile in view, at once.
    void processDirtyVisibleTilesInNode(const NodePtr& node, int32_t inLevel);
    // Every dirty tile in view (as they are now), one per main-queue turn; the
    // handler learns whether the pass was cancelled. With nothing to do the handler
    // runs before this returns.
    void processDirtyVisibleTilesInNode(const NodePtr& node, int32_t inLevel, CompletionHandler handler);
    void cancelProcessing() { cancel_ = true; }
    bool isProcessing() const { return processing_; }
    // How many tiles the loops over dirty tiles have made, for checks that a
    // change of the view re-composites nothing.
    uint64_t dirtyTilesMade() const { return dirtyTilesMade_; }
    // How many layer merges the CPU compositor has laid, for checks that a chain
    // was laid there rather than drawn merge by merge.
    uint64_t mergesLaidOnTheCPU() const { return mergesLaidOnTheCPU_; }
    bool isCancelled() const { return cancel_; }
    // The tile request of the asynchronous pass: produced on a later main-queue turn,
    // delivered to the handler on the turn after.
    void getCleanStorageWithNode(const NodePtr& node, CGPoint atLocation, int32_t inLevel, StorageHandler handler);

    const std::shared_ptr<KivOperation2>& copyOperation() const { return copyOperation_; }

    // Whether a chain of plain layer merges may be composited on the CPU where that
    // is cheaper than drawing it (a renderer on the CPU, or inputs already in RAM).
    // On by default; off, every merge is drawn on the GPU.
    void setCPUCompositingAllowed(bool allowed) { cpuCompositingAllowed_ = allowed; }
    bool cpuCompositingAllowed() const { return cpuCompositingAllowed_; }

    // The batch CPU merges queue in while it is open (see KivMergeBatch), or null.
    KivMergeBatch* openMergeBatch() const { return openMergeBatch_; }
    void setOpenMergeBatch(KivMergeBatch* batch) { openMergeBatch_ = batch; }
    // Whether the storage is the node's own tile being made now.
    bool makesTileOf(const KivNode3& node, const KivStorage2& storage) const {
        return drawClip_.maker == &node && drawClip_.tile == &storage;
    }

private:
    // The region of the tile at (location, level) that the draws of the current pull
    // have to make, in the tile's pixels; null for all of it. A node whose output
    // is its own buffer's tile draws what changed of that tile, and the scratch
    // tiles made for it only that much; whatever reads a tile elsewhere (other
    // locations or levels, neighbouring pixels) pulls it whole.
    struct DrawClip {
        CGPoint location{-999999, -999999};
        int32_t level = -1;
        std::optional<CGRect> pixels;
        // The node whose own tile is being made, and that tile; none for a requested scratch.
        const KivNode3* maker = nullptr;
        const KivStorage2* tile = nullptr;
        // The rows within the pixels that the requested node's own draw needs
        // alone (its children draw all of the pixels), and that node.
        std::vector<CGRect> rows;
        const KivNode3* rowsOf = nullptr;
    };
    class DrawClipScope;
    // Counts the nesting of tile requests; the outermost one forgets the clipped scratches.
    class RequestScope;
    // The changed region of the dirty tile the node is about to make, when only that
    // region needs drawing; null to draw all of it.
    std::optional<CGRect> partialDirtyPixels(const NodePtr& node, const KivStorage2& tile, int32_t level) const;
    // The clip for a draw into an output at the location and level.
    std::optional<CGRect> drawClipAt(CGPoint location, int32_t level) const;
    // Whether a scratch tile pulled earlier in this request holds every pixel the
    // current clip needs.
    bool coversDrawClip(const StoragePtr& storage) const;
    // Makes the node's tiles at the level (its dirty ones).
    void makeTiles(const NodePtr& node, int32_t level, const std::vector<StoragePtr>& tiles);
    // The tile being made that the node's result reaches unchanged, into which
    // the node then draws its clip directly; null where it takes a scratch. The
    // node's Normal merge, or with `singlePass` its layer's single-input pass.
    StoragePtr tileTakingResultOf(const NodePtr& node, CGPoint location, int32_t level,
                                  bool singlePass = false) const;

    KivGraphProcessor();
    void startProcessingWithNode(const NodePtr& node, int32_t inLevel);
    void processNextStorageWithNode(const NodePtr& node, int32_t inLevel);
    // Draws `input` into `output` at the input rectangle over the output rectangle.
    // The input becomes the output: copied into the node's tile, or the same storage.
    void passThrough(const NodePtr& node, CGPoint atLocation, int32_t inLevel, const StoragePtr& input);
    void copy(const StoragePtr& input, const StoragePtr& output, CGRect inputRect, CGRect outputRect);
    void fillTextureEdges(const StoragePtr& input, CGRect pixelRect, CGRect contentPixels, int64_t format,
                          int64_t edge, const NodePtr& child, const std::shared_ptr<class KivMipmapBuffer>& buffer,
                          int32_t level);
    void fillRAMEdges(KivStorage2& input, CGRect pixelRect, CGRect contentPixels, int64_t edge);
    StoragePtr pullChildTile(const NodePtr& child, CGPoint location, int32_t level);
    // Makes the input slot hold the child's tile at the location, unless a shared
    // child already put it there; a clear storage when the child gives none.
    void pullInputFromChild(KivOperation2& operation, int slot, const NodePtr& child, CGPoint location,
                            int32_t level, const NodePtr& reqNode);
    // Layers laid by plain merges (Normal or another mode the CPU compositor
    // lays), from the top down, each merge over the one below. A layer's merge
    // may be mixed with its backdrop by an average merge above it (the layer's
    // opacity), which is then the layer's top node.
    struct MergeChain {
        std::vector<NodePtr> merges;
        std::vector<NodePtr> mixes;  // the mix over each merge, or null
        std::vector<int> blendings;  // each merge's blend mode
    };
    // The layers from the node down the first children, while nothing else reads
    // them and they keep no tiles of their own at the level (the node's first);
    // empty when the node tops no such layer.
    MergeChain mergeChainWithNode(const NodePtr& node, int32_t level);
    // Makes the top node's output from the chain's backdrop and layers: on the CPU
    // where every input allows it and that is cheaper, else drawn merge by merge.
    void processMergeChain(const MergeChain& chain, CGPoint location, int32_t level, const NodePtr& reqNode);
    // False, with nothing written, when an input or the output does not allow it.
    // With a clip (pixels of the output), only the clip is laid and the rest of the
    // output is kept.
    bool compositeMergeChainOnCPU(const MergeChain& chain, const StoragePtr& backdrop,
                                  const std::vector<StoragePtr>& layers, const StoragePtr& output,
                                  std::optional<CGRect> clip);

    bool processing_ = false;
    CompletionHandler onCompletion_;
    int32_t processedIndex_ = 0;
    uint64_t dirtyTilesMade_ = 0;
    uint64_t mergesLaidOnTheCPU_ = 0;
    std::vector<StoragePtr> storagesToProcess_;
    bool cancel_ = false;
    DrawClip drawClip_;
    // The part of the requested scratch that getCleanStorageWithNodeInPixels asks for.
    std::optional<CGRect> requestedPixels_;
    // The rows of it asked for, for the requested node's own draw alone.
    std::vector<CGRect> requestedRows_;
    // Scratch tiles drawn only within a clip, and that clip, until the request ends.
    std::vector<std::pair<const KivStorage2*, CGRect>> clippedScratches_;
    int requestDepth_ = 0;
    std::shared_ptr<KivOperation2> copyOperation_;
    bool cpuCompositingAllowed_ = true;
    KivMergeBatch* openMergeBatch_ = nullptr;
    // Set while a chain that the CPU could not lay is drawn node by node.
    bool chainsDrawn_ = false;
    // Lists the per-tile walks fill and empty again, kept so that they allocate
    // only the first time: the nodes under a requested one, and the pending and
    // seen nodes of the walk that asks whether a tile may be made in part.
    std::vector<NodePtr> nodesBelow_;
    mutable std::vector<NodePtr> pointwisePending_;
    mutable std::vector<const KivNode3*> pointwiseSeen_;
    // The CPU compositor and its result, kept for the next chain.
    KivLayerCompositor compositor_;
    std::unique_ptr<uint8_t[]> compositingResult_;
    uint64_t compositingResultBytes_ = 0;
    // The trimmed rectangle of the last tile asked of trimmedRectWithNode, and the
    // buffer geometry, location and level it was found from, bit for bit: the
    // nodes of one tile ask it again and again of buffers of the same geometry.
    struct TrimmedTile {
        std::array<double, 10> from{};
        CGRect rect = CGRectNull;
        bool made = false;
    };
    TrimmedTile trimmedTile_;
    std::shared_ptr<KivAuxStorage> fillStorage_;
    std::optional<Color> fillStorageColor_;
    std::shared_ptr<KivAuxStorage> edgeVerticalStorage_;
    std::shared_ptr<KivAuxStorage> edgeHorizontalStorage_;
    // Lets a queued tile request notice that its processor is gone.
    std::shared_ptr<KivGraphProcessor*> self_;
};
