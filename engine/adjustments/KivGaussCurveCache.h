#pragma once

#include <QString>

#include <memory>

class KivOperation2;
class KivStorage2;

// The Gaussian blur's weight texture kept for one radius at a time, for the
// operations that blur inside their own program: built on first use, built
// again (the old one released at once) when the radius changes.
class KivGaussCurveCache {
public:
    KivGaussCurveCache() = default;
    KivGaussCurveCache(const KivGaussCurveCache&) = delete;
    KivGaussCurveCache& operator=(const KivGaussCurveCache&) = delete;
    ~KivGaussCurveCache();

    // The texture for the radius (null when it cannot be made).
    const std::shared_ptr<KivStorage2>& storageForRadius(float radius);
    // Hands the texture for the radius to the operation as its auxiliary
    // storage, with its "curveLength" and "curveSum"; false when it cannot be made.
    [[nodiscard]] bool attachTo(KivOperation2& operation, float radius);
    // The sum of its weights without the centre.
    float curveSum() const { return curveSum_; }

    // The GLSL of `highp vec4 gaussianPass()`: the blur of inputImageTexture
    // at textureCoordinate along x in phase 1 and along y otherwise, by the
    // texture in inputImageTextureAux (uniforms "textureWidth",
    // "textureHeight", "phase", "curveLength", "curveSum"), colour averaged
    // premultiplied and returned straight; transparent where nothing covers.
    static QString gaussianPassFunction();

private:
    std::shared_ptr<KivStorage2> storage_;
    float radius_ = 0.0f;
    float curveSum_ = 0.0f;
};
