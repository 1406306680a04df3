#pragma once

#include "engine/graph/KivOperation2.h"

// Tiles a rectangle of the layer over the output in rows. The tile's pixels
// come from the plain storage (a RAM copy around the source rectangle, set by
// the filter); what lies outside the tile or the copy reads as transparent.
//
// Parameters: "sourceOrigin" O and "sourceSize" S (whole pixels), "spacing"
// (the gaps as fractions of S, −0.5 … 2: negative ones make tiles overlap),
// "lineOffset" (each row shifted by that fraction of the tile's width times
// its row number), "topLeftAlign" (the rows start at "alignOrigin" rather
// than at O). Later tiles, to the right and in lower rows, lie over earlier
// ones. A side of S below one pixel passes the input through.
//
// CPU loops over the worker pool at every level: a preview level reads the
// document pixel at the top-left of each block.
class KivPatternizeOperation : public KivOperationClass<KivPatternizeOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    bool writesOutputOnTheCPU() const override { return true; }
    int processingMode() const override;
    void processCPU() override;
    void processCore(int core, int cores) override;

    // Whether the parameters give no tile at all (a side below one pixel).
    bool passesInputThrough() const;

protected:
    void init() override;

private:
    struct Pass {
        bool passThrough = false, overlap = false;
        double scale = 1;
        double outX = 0, outY = 0, inX = 0, inY = 0;
        int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
        double anchorX = 0, anchorY = 0, originX = 0, originY = 0, sizeW = 0, sizeH = 0;
        double spacingX = 0, spacingY = 0, gapX = 0, gapY = 0, periodX = 1, periodY = 1, lineOffset = 0;
        double plainX = 0, plainY = 0;
        int plainW = 0, plainH = 0;
    };
    Pass pass_;
};
