#pragma once

#include "engine/graph/KivOperation2.h"

#include <QRect>

#include <cstddef>
#include <cstdint>

// Produces one tile of a node's mipmap level ("level" 1 to 4). At level 1 it puts
// the layer's own tiles onto the document's tile grid (a layer's tiles need not be
// aligned with the document's); at levels 2 to 4 it halves the four child tiles of
// the level below (inputs 1 to 4: top-left, top-right, bottom-left, bottom-right)
// into the four quarters of the output, redrawing only the quarters whose child
// changed (`mipmapDirty`) or is a scratch tile. Plain children are filled instead
// of sampled, and an all-transparent result is cleared without a draw.
class KivMipmapOperation : public KivOperationClass<KivMipmapOperation> {
public:
    // Mipmap (6), or pass input 1 (2) at level 1 when the layer's tiles already lie
    // on the document's grid (the first child's buffer is absent, or has tiles of
    // 512 and no offset to the document's top-left corner).
    int processingMode() const override;
    // Re-tiles at level 1, halves above it.
    void process() override;
    // Whether the re-tiling at level 1 copies the tiles on the CPU (KivTileRetiler)
    // into a scratch kept in RAM instead of drawing them: set by a drawable whose
    // CPU loops read the result every sample; only the draw's clip is copied
    // when there is one. Off unless set.
    bool retilesOnTheCPU() const { return retilesOnTheCPU_; }
    void setRetilesOnTheCPU(bool onTheCPU) { retilesOnTheCPU_ = onTheCPU; }
    bool writesOutputOnTheCPU() const override;

    void processRetile();
    void retileTile(const StoragePtr& tile, int corner);
    void processMipmaps();
    void generateMipmapFromTile(const StoragePtr& tile, int corner, bool full);
    // Where the renderer runs on the CPU, a child of RGBA bytes or half floats
    // held in RAM (or plain) is halved into its quarter of RGBA bytes by a CPU
    // loop, rows across the worker pool, into the output kept in RAM: the tiles
    // the levels are built from stay in RAM and no draw is made. Unless the
    // quarter is made whole, only the part of it that the child's change since
    // its last halving reaches (mipmapDirtyRectInDocumentSpace) is made. The
    // bytes are those the halving program writes. False, with nothing done, for
    // any other child or output.
    [[nodiscard]] static bool halveInRAM(KivStorage2& tile, KivStorage2& output, int corner, bool wholeQuarter = true);

    // The sub-operations, made on first use.
    std::shared_ptr<KivOperation2> retileOperation();
    std::shared_ptr<KivOperation2> mipmapNormalOperation();
    std::shared_ptr<KivOperation2> mipmapFillOperation();

private:
    std::array<StoragePtr, 4> inputs() const;
    // Halves the part (output pixels from the quarter's origin at `quarter`) of
    // a child in RAM; blocks past the last visible child column and row repeat them.
    static void halveRows(const KivStorage2& tile, uint8_t* quarter, std::size_t outRow, QRect part, int lastX,
                          int lastY);
    // Whether every present input is plain transparent (or there is none): then the
    // output is cleared and marked clean.
    bool clearWhenAllInputsAreClear();

    std::shared_ptr<KivOperation2> mipmapFillOperation_;
    std::shared_ptr<KivOperation2> mipmapNormalOperation_;
    std::shared_ptr<KivOperation2> retileOperation_;
    bool retilesOnTheCPU_ = false;
};
