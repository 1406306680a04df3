#pragma once

#include <functional>
#include <memory>

class KivOperation2;

// Makes the operations of the layer effects that live in areas above the
// document: the Gaussian blur of the shadows and blurred glows belongs to the
// adjustments, which the document may not use, so the application (and a test)
// installs its maker when it starts. Without a maker the effects that blur
// draw nothing.
class KivEffectOperations {
public:
    using Maker = std::function<std::shared_ptr<KivOperation2>()>;

    static void setGaussianBlurMaker(Maker maker);
    // A new Gaussian blur, or none when no maker is installed.
    static std::shared_ptr<KivOperation2> makeGaussianBlur();

private:
    static Maker& gaussianBlurMaker();
};
