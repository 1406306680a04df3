#pragma once

// Edge modes: how the part of an assembled rectangle outside the document reads.
enum KivEdgeMode : int {
    KivEdgeModeTransparent = 1,
    KivEdgeModeClamp = 2,  // the nearest row or column inside the document is repeated
    KivEdgeModeWrap = 3,   // left as it is by the assembly
    KivEdgeModeBlack = 4,  // opaque black
};
