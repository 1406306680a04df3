#pragma once

#include "engine/brush/KivCloneDrawable.h"

#include <cstddef>
#include <memory>

class Error;
class KivStorage2;

// A clone drawable that blends the copied pixels seamlessly into their new
// surroundings when the stroke is committed. Over the stroke's bounding
// rectangle (grown by a pixel) it solves the Laplace equation for a smooth
// correction whose values outside the painted area are the difference
// between the layer and the source, adds it to the source in the aux drawable,
// and only then lets the commit run: outside the painted area the source then
// reproduces the layer, inside it is shifted smoothly towards it.
//
// The solver runs on the CPU in 32-bit floats by successive over-relaxation in
// red-black order: each pass updates one colour of the checkerboard, so its
// rows are spread over the worker pool without locking, every worker keeping
// its own sum of squared changes, which are added up after the wait.
class KivHealDrawable : public KivCloneDrawable {
public:
    // The solver stops here even when it has not converged.
    static constexpr int MaxIterations = 1500;
    // Working memory of the heal per pixel of its rectangle: RAM copies of the
    // layer, the coverage and the source, and three float channels of correction.
    static constexpr std::size_t HealBytesPerPixel = 4 + 4 + 4 + 12;

    ~KivHealDrawable() override;
    void cleanup() override;

    // Heals, then asks for the commit. A heal refused for want of memory
    // says so in an alert; the stroke is then committed as it was cloned.
    void blit() override;

    // Heals the painted area into the aux drawable's source. True when healed or
    // when there was nothing to heal; false, with the image-size error, when the
    // working buffers would not fit the storage manager's limits.
    [[nodiscard]] bool finalizePaintedArea(Error* error = nullptr);
    // How many iterations the last heal ran (0 when it healed nothing).
    int lastIterationCount() const { return lastIterationCount_; }

    // Relaxes the correction field (three float channels) to convergence: fixed
    // wherever the painted area's alpha is 0 and on the border, smooth inside.
    // Stops once an iteration changes it by less than the threshold of the
    // field's area, or after MaxIterations. Returns the iterations run.
    static int solveLaplace(KivStorage2& solution, const KivStorage2& mask);
    // One iteration (the red pass, then the black one); the sum of squared changes.
    static float healLaplaceIterationSolution(KivStorage2& solution, const KivStorage2& mask, float relaxation);
    // One worker's share of one pass: rows y with y mod cores == core, the pixels
    // with (x + y) mod 2 == parity. Returns its sum of squared changes.
    static float doLaplaceCore(std::size_t core, std::size_t cores, KivStorage2& solution, const KivStorage2& mask,
                               float relaxation, int parity);

    const std::shared_ptr<KivStorage2>& paintedAreaStorage() const { return paintedAreaStorage_; }
    const std::shared_ptr<KivStorage2>& healStorage() const { return healStorage_; }

private:
    void dropHealStorages();

    std::shared_ptr<KivStorage2> paintedAreaStorage_;
    std::shared_ptr<KivStorage2> healStorage_;
    int lastIterationCount_ = 0;
    bool cleanedUp_ = false;
};
