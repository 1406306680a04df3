#pragma once

#include <memory>

class KivBrushPresetItem;
class KivImage3;
class KivImagePresetItem;
class KivPatternPresetItem;

// Presets made from a document's picture: its composite (at most 4000 pixels
// a side, never enlarged) becomes a pattern, a brush tip image or a brush in
// the current group of its library. None of them is an undo step; the
// library keeps its group. Each answers the new item, or none when the
// picture could not be taken or the library is missing (then nothing changes).
namespace KivImage3Presets {

// The composite as a preset item; with `mono` as one 8-bit channel, the
// colours over white turned to grey.
[[nodiscard]] std::shared_ptr<KivImagePresetItem> getImagePresetItemWithMono(KivImage3& image, bool mono);
[[nodiscard]] std::shared_ptr<KivPatternPresetItem> getPatternPresetItemWithMono(KivImage3& image, bool mono);
// A brush whose tip is an image tip of the one-channel picture.
[[nodiscard]] std::shared_ptr<KivBrushPresetItem> getBrushPresetItem(KivImage3& image);

// A pattern added to the patterns' current group and given to the active tool.
[[nodiscard]] std::shared_ptr<KivPatternPresetItem> addRGBAPatternPreset(KivImage3& image);
[[nodiscard]] std::shared_ptr<KivPatternPresetItem> addBWPatternPreset(KivImage3& image);
// A one-channel image added to the tip images' current group.
[[nodiscard]] std::shared_ptr<KivImagePresetItem> addBWImagePreset(KivImage3& image);
// A brush added to the brushes' current group and given to the active tool.
[[nodiscard]] std::shared_ptr<KivBrushPresetItem> addBrushPreset(KivImage3& image);

}  // namespace KivImage3Presets
