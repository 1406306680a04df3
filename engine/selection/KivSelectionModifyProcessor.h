#pragma once

#include <cstdint>
#include <memory>

class KivSelectionMask;

// Changes the shape of a whole selection mask in place: expand, contract,
// smooth (contract, then expand by the same radius), border (a band of the
// radius centred on the edge) and blur (feathering). Outside the mask's
// rectangle counts as unselected. Radii are in document pixels.
class KivSelectionModifyProcessor {
public:
    static std::shared_ptr<KivSelectionModifyProcessor> initWithSelection(
        const std::shared_ptr<KivSelectionMask>& selection);

    void expandWithRadius(int32_t radius);
    void contractWithRadius(int32_t radius);
    void smoothWithRadius(int32_t radius);
    void borderWithRadius(int32_t radius);
    void blurWithRadius(int32_t radius);

    std::shared_ptr<KivSelectionMask> selection() const { return selection_.lock(); }
    void setSelection(const std::weak_ptr<KivSelectionMask>& selection) { selection_ = selection; }

private:
    // Runs the passes over a RAM copy of the mask's level-1 tiles and writes it back.
    template <class Passes>
    void process(const Passes& passes);

    std::weak_ptr<KivSelectionMask> selection_;
};
