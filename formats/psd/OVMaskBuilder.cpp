/*
 * Fills a mask record from the builder's rectangle and state; the pixels stay in the builder.
 */
#include "formats/psd/OVMaskBuilder.h"

OVLayerMask OVMaskBuilder::createMask() const {
    OVLayerMask mask;
    mask.top = top;
    mask.left = left;
    mask.bottom = bottom;
    mask.right = right;
    mask.defaultColor = 0;
    mask.flags = enabled ? 0 : 2;
    mask.colorMode = colorMode;
    return mask;
}
