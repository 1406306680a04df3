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
// pixels): each tile is copied once, the undo step keeping the tile itself, and
// the part copied into the copy from the storage, whose pixels outside it are
// not read. False, with nothing changed, where a storage is not of its tile's
// format and size or its part cannot be read.
[[nodiscard]] bool blitStorageParts(KivLoadContentMerger& layer, const std::vector<std::shared_ptr<KivStorage2>>& storages,
                                    const std::vector<CGRect>& parts);

// clear for each buffer whose pixels lie inside its part (its own pixels, whole
// ones; null where it holds none) alone: of those held in RAM only the part is
// zeroed, across the worker pool.
void clearStorageParts(const std::vector<std::shared_ptr<KivStorage2>>& storages, const std::vector<CGRect>& parts);
