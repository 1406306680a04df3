#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class KivMipmapBuffer;
class KivOperation2;
class KivSelectionMask;
class KivTiledBuffer;
enum class KivMaskDistance;

// Changes the shape of a whole selection mask in place: expand, contract,
// smooth (contract, then expand by the same radius), border (a band of the
// radius centred on the edge) and blur (feathering). Outside the mask's
// rectangle counts as unselected. Radii are in document pixels.
//
// On a hardware renderer the commands run as operations (the distance pass, or
// the Gaussian blur for blur) tile by tile from the mask's level-1 tiles into a
// new buffer of the mask's geometry ("Select Change Buffer", and "Select Change
// Buffer 2" for the second pass of smooth), whose tiles are then copied back
// into the mask. On a software renderer (or when set), beyond the largest radius
// the operation takes, and when the passes cannot be set up, CPU loops run over
// a RAM copy of the mask instead. Main thread only.
class KivSelectionModifyProcessor {
public:
    static std::shared_ptr<KivSelectionModifyProcessor> initWithSelection(
        const std::shared_ptr<KivSelectionMask>& selection);

    void expandWithRadius(int32_t radius);
    void contractWithRadius(int32_t radius);
    void smoothWithRadius(int32_t radius);
    void borderWithRadius(int32_t radius);
    void blurWithRadius(int32_t radius);

    // Runs the passes set up for the current command: prepareToModify, then
    // finalizeModify. False (the mask unchanged, every pass released) when
    // they cannot run.
    [[nodiscard]] bool process();
    // Takes the mask's level-1 tiles and makes the output buffers; false when
    // the mask has no tiles or no mipmap buffer.
    [[nodiscard]] bool prepareToModify();
    // Runs the passes, copies the last output into the mask's tiles and
    // releases the passes and buffers.
    void finalizeModify();

    std::shared_ptr<KivSelectionMask> selection() const { return selection_.lock(); }
    void setSelection(const std::weak_ptr<KivSelectionMask>& selection) { selection_ = selection; }

    // Whether the commands run as CPU loops over a RAM copy of the mask instead
    // of tile passes: on a software renderer unless set.
    bool pixelLoopsOnTheCPU() const;
    void setPixelLoopsOnTheCPU(std::optional<bool> onTheCPU) { pixelLoopsOnTheCPU_ = onTheCPU; }

    // The passes and buffers of a command; all null between commands.
    const std::shared_ptr<KivOperation2>& operation() const { return operation_; }
    const std::shared_ptr<KivOperation2>& operation2() const { return operation2_; }
    const std::shared_ptr<KivTiledBuffer>& inputBuffer() const { return inputBuffer_; }
    const std::shared_ptr<KivMipmapBuffer>& outputMipmapBuffer() const { return outputMipmapBuffer_; }
    const std::shared_ptr<KivMipmapBuffer>& outputMipmapBuffer2() const { return outputMipmapBuffer2_; }

private:
    // Runs the CPU loops over a RAM copy of the mask's level-1 tiles and writes it back.
    template <class Loops>
    void processOnTheCPU(const Loops& loops);
    // Sets up the distance pass, and a second one on its output when `then` is
    // given, and runs them; false when they cannot run here.
    [[nodiscard]] bool runDistancePasses(int32_t radius, KivMaskDistance position,
                                         std::optional<KivMaskDistance> then);
    // A new one-level buffer of the input's geometry, its tiles made.
    std::shared_ptr<KivMipmapBuffer> outputBufferNamed(const KivMipmapBuffer& input, const char* name) const;
    void releasePasses();
    void renderMarchingAnts(KivSelectionMask& mask, KivTiledBuffer& tiles) const;

    std::weak_ptr<KivSelectionMask> selection_;
    std::shared_ptr<KivOperation2> operation_;
    std::shared_ptr<KivOperation2> operation2_;
    std::shared_ptr<KivTiledBuffer> inputBuffer_;
    std::shared_ptr<KivMipmapBuffer> outputMipmapBuffer_;
    std::shared_ptr<KivMipmapBuffer> outputMipmapBuffer2_;
    std::optional<bool> pixelLoopsOnTheCPU_;
};
