#pragma once

// Edge modes: how the part of an assembled rectangle outside the document reads.
enum KivEdgeMode : int {
    KivEdgeModeTransparent = 1,
    KivEdgeModeClamp = 2,  // the nearest row or column inside the document is repeated
    KivEdgeModeWrap = 3,   // the content repeated with the document's size as the period
    KivEdgeModeBlack = 4,  // opaque black
};
