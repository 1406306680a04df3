#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class KivBrushInterface;
class KivProperties;
class KivProperty;

// The brush settings every dab of one paint path reads, copied from the brush's
// property set once per path, with the paint colour, the brush's dynamic colour
// and the colour remembered from the first dab of the stroke.
struct KivPaintStrokeCache {
    bool jitterEnabled = false;
    bool dynamicsEnabled = false;
    float auxFlow = 0, auxJitterAngle = 0, auxScatterX = 0, auxScatterY = 0;
    float jitterAngle = 0, scatterX = 0, scatterY = 0;
    float jitterSize = 0, jitterSqueeze = 0, jitterFlow = 0, jitterOpacity = 0;
    bool jitterFlipX = false, jitterFlipY = false;
    float jitterHue = 0, jitterSaturation = 0, jitterLightness = 0;
    bool dynamicColorEachStroke = false;
    float jitterWithColor = 0;
    bool showColoredPreview = false;
    int dynamicsSizeStylus = 1, dynamicsSize = 1;
    float dynamicsSizeFade = 0, dynamicsMinScale = 0, dynamicsStylusTiltEffect = 0;
    int dynamicsFlowStylus = 1, dynamicsFlow = 1;
    float dynamicsFlowFade = 0, dynamicsMinFlow = 0;
    int dynamicsOpacityStylus = 1, dynamicsOpacity = 1;
    float dynamicsOpacityFade = 0, dynamicsMinOpacity = 0;
    float dynamicsMinScatter = 0;
    int dynamicsScatterStylus = 1, dynamicsScatter = 1;
    int patternBlending = 0;
    float patternOpacity = 0, dynamicsMinPatternOpacity = 0;
    int dynamicsPatternOpacityStylus = 1, dynamicsPatternOpacity = 1;
    int dynamicsAngleStylus = 1, dynamicsAngle = 1;
    int dynamicsColorStylus = 1, dynamicsColor = 1;
    // The path's own settings: the step between dabs and the dabs laid at each step.
    float spacing = 0, auxSpacing = 0;
    int jitterCount = 0, auxJitterCount = 0;

    double paintRed = 1, paintGreen = 1, paintBlue = 1;
    double dynamicRed = 1, dynamicGreen = 1, dynamicBlue = 1;
    // Written by the first dab of a stroke; kept across strokes until a new first dab.
    double strokeRed = 0, strokeGreen = 0, strokeBlue = 0;

    // Reads every cached key from the set (a missing key reads 0).
    void readBrushProperties(const KivProperties& properties);

    // Where the last read found the settings: the set, its membership count then
    // and the property of each setting (null for a missing key). Every path reads
    // the same brush again, so the keys are looked up only when the set or its
    // membership changed; the values are always read afresh.
    std::weak_ptr<const KivProperties> readFrom;
    uint64_t readMembership = 0;
    std::vector<const KivProperty*> readProperties;
};
