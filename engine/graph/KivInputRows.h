#pragma once

#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivOperation2.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class KivStorage2;

// An input's rows of a clip for CPU pixel loops: its RAM pixels, its copy kept
// elsewhere (`kept`), one row of its plain colour that every row reads, or its
// rows [first, end) read back from its texture into a band of their own.
struct KivInputRows {
    KivDabRasterizer::Target target;
    std::unique_ptr<uint8_t[]> band;

    // With wholeHeight, rows read back lie in a band as tall as the storage, at
    // their own rows (the others unread): a band that can stand for the
    // storage's pixels (as a RAMPixelsLookup answers them) for those rows.
    // Given columns [left, right), rows read back from an RGBA texture hold
    // only those, at their places (the rest of each row unread), as a clip's
    // loops read them. None when the rows cannot be read.
    // Reads the columns [left, right) of the rows [first, end) of an RGBA
    // storage held in a texture into `rows` (its row `first` there, the others
    // after it at the storage's row length), each at its place, the rest of
    // each row unwritten; false, with nothing written, where only whole rows
    // can be read.
    [[nodiscard]] static bool readColumnsBack(const KivStorage2& storage, int first, int end, int left, int right,
                                              uint8_t* rows);
    [[nodiscard]] static std::optional<KivInputRows> of(KivStorage2& storage, int first, int end,
                                                        const KivOperation2::RAMPixelsLookup& kept,
                                                        bool wholeHeight = false,
                                                        std::optional<std::pair<int, int>> columns = std::nullopt);
};
