#pragma once

#include "platform/CGRect.h"

#include <memory>
#include <vector>

class KivLoadContentMerger;
class KivStorage2;

// The commit of a stroke that drew into parts of its tiles only: the layer's
// tiles take the merged storages' parts, and the drawable's tiles are emptied
// there, with nothing outside the parts read or written. Main thread only.

// KivLoadContentMerger::blitStorages(…, true) for storages that differ from the
// layer's tiles at their locations only within their parts (each storage's own
// pixels), and there only within the part's rows (rectangles inside the part,
// as KivDrawnParts::rowsIn answers them): each tile is copied once, the undo
// step keeping the tile itself, and the rows copied into the copy from the
// storage, whose pixels outside them are not read. False, with nothing
// changed, where a storage is not of its tile's format and size or its part
// cannot be read.
[[nodiscard]] bool blitStorageParts(KivLoadContentMerger& layer, const std::vector<std::shared_ptr<KivStorage2>>& storages,
                                    const std::vector<CGRect>& parts, const std::vector<std::vector<CGRect>>& rows);

// clear for each buffer whose pixels lie inside its rows (its own pixels, whole
// ones; none where it holds none) alone: of those held in RAM only the rows
// are zeroed, across the worker pool.
void clearStorageParts(const std::vector<std::shared_ptr<KivStorage2>>& storages,
                       const std::vector<std::vector<CGRect>>& rows);
