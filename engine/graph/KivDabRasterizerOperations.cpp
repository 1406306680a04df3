// What the dab operations hand the CPU loops: their tip, pattern and wet
// content as planes of RAM pixels, their accumulation and settings, and each
// dab's place and colour.
#include "engine/graph/KivDabRasterizer.h"

#include "engine/graph/KivDrawGLMonoOperation.h"
#include "engine/graph/KivDrawGLOneComponentOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivDrawWetColorOperation.h"
#include "engine/graph/KivDrawWetMonoOperation.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "platform/GLES.h"

#include <algorithm>
#include <cmath>

// Turns a drawing operation into plain values that a CPU loop can read without asking the
// operation again. settingsOfOperation first sorts the operation by its class and reads its
// pattern; dabOfOperation then joins those settings with the tip, wet content, corners, flow and
// colour of one dab. An empty optional, passed up from any helper, means the dab can't be
// expressed here. Planes and wet content hold pointers into the storages' RAM pixels, not copies,
// so those storages must stay alive and in RAM while a dab is in use.
std::optional<KivDabRasterizer::Plane> KivDabRasterizer::planeOfStorage(KivStorage2* storage, bool nearest) {
    if (!storage || storage->isCleanedUp() || storage->halfPacked()) return std::nullopt;
    const int64_t format = storage->format();
    if (format != KivPixelFormat::OneComponent8 && format != KivPixelFormat::RGBA8 &&
        format != KivPixelFormat::OneComponentHalf)
        return std::nullopt;
    // The move comes before data8() and bytesPerRow() are asked, so that the pointer and stride
    // describe the pixels in RAM.
    storage->moveToRAM();
    if (!storage->data8() || storage->width() < 1 || storage->height() < 1) return std::nullopt;
    return Plane{storage->data8(), storage->width(),     storage->height(),
                 storage->bytesPerRow(), storage->bytesPerPixel(), nearest,
                 format == KivPixelFormat::OneComponentHalf};
}

// Two kinds of empty result leave here. With no pattern asked for or no readable texture, the
// default Pattern goes back without a plane; with a period or scale too small, the plane stays but
// the width becomes 0. dabOfOperation tells them apart by plane.pixels.
KivDabRasterizer::Pattern KivDabRasterizer::patternOfOperation(KivOperation2& operation) {
    Pattern pattern;
    const int width = operation.parameter(KivParameterKey::patternWidth).intValue();
    if (width < 1) return pattern;
    // GL_NEAREST is 9728 and GL_LINEAR 9729, so the larger of the two settings wins: 9728 with an
    // unset 0 gives nearest, while 9728 with 9729 gives linear.
    const auto plane = planeOfStorage(operation.auxStorage().get(),
                                      std::max(operation.filtering(), operation.auxFiltering()) == GL_NEAREST);
    if (!plane) return pattern;
    pattern.plane = *plane;
    pattern.width = width;
    pattern.height = operation.parameter(KivParameterKey::patternHeight).intValue();
    pattern.blending = operation.parameter(KivParameterKey::patternBlending).intValue();
    pattern.invert = operation.parameter(KivParameterKey::patternInvert).intValue() == 1;
    pattern.scale = operation.parameter(KivParameterKey::patternScale).floatValue();
    pattern.brightness = operation.parameter(KivParameterKey::patternBrightness).floatValue();
    pattern.contrastSlant =
        float(KivDrawShaders::patternContrastSlant(operation.parameter(KivParameterKey::patternContrast).doubleValue()));
    pattern.opacity = operation.parameter(KivParameterKey::patternOpacity).floatValue();
    // A period of no pixels or a scale of nothing would divide by zero.
    if (pattern.width < 3 || pattern.height < 3 || pattern.scale <= 0) pattern.width = 0;
    return pattern;
}

// Accepts four-channel pixels only, where a tip may also have one channel. It fills in just the
// pixels and their layout; the turn, scale and load are added by dabOfOperation.
std::optional<KivDabRasterizer::WetContent> KivDabRasterizer::wetContentOf(KivStorage2* storage) {
    if (!storage || storage->isCleanedUp() || storage->halfPacked()) return std::nullopt;
    const int64_t format = storage->format();
    if (format != KivPixelFormat::RGBAHalf && format != KivPixelFormat::RGBA8) return std::nullopt;
    storage->moveToRAM();
    if (!storage->data8() || storage->width() < 1 || storage->height() < 1) return std::nullopt;
    WetContent wet;
    wet.pixels = storage->data8();
    wet.width = storage->width();
    wet.height = storage->height();
    wet.bytesPerRow = storage->bytesPerRow();
    wet.half = format == KivPixelFormat::RGBAHalf;
    return wet;
}

// Answers for the target's format, not the tip's: OneComponentHalf is readable as a tip but can't
// be laid into.
bool KivDabRasterizer::laysInto(int64_t format) {
    return format == KivPixelFormat::RGBAHalf || format == KivPixelFormat::RGBA8 ||
           format == KivPixelFormat::OneComponent8;
}

std::optional<KivDabRasterizer::Accumulation> KivDabRasterizer::accumulationOf(const KivOperation2& operation) {
    // The fetch variant derives from the plain one: ask for it first.
    if (dynamic_cast<const KivDrawMonoFetchOperation*>(&operation)) return Accumulation::MonoNudged;
    if (dynamic_cast<const KivDrawMonoOperation*>(&operation)) return Accumulation::Mono;
    if (dynamic_cast<const KivDrawGLMonoOperation*>(&operation)) return Accumulation::Blended;
    if (dynamic_cast<const KivDrawGLOneComponentOperation*>(&operation)) return Accumulation::BlendedRed;
    // Both wet classes share one accumulation; settingsOfOperation keeps them apart through
    // colourFamily, since they bind their tip and wet content to opposite slots.
    if (dynamic_cast<const KivDrawWetMonoOperation*>(&operation) ||
        dynamic_cast<const KivDrawWetColorOperation*>(&operation))
        return Accumulation::Wet;
    return std::nullopt;
}

// Gathers what dabs of one call have in common, so that a caller laying many dabs can do the class
// tests and pattern look-ups once and hand the result to the two-argument dabOfOperation.
KivDabRasterizer::Settings KivDabRasterizer::settingsOfOperation(KivOperation2& operation) {
    Settings settings;
    settings.accumulation = accumulationOf(operation);
    if (!settings.accumulation) return settings;
    // The colour family reads its tip as auxiliary 2 and its wet content as input 2.
    settings.colourFamily = dynamic_cast<const KivDrawWetColorOperation*>(&operation) != nullptr;
    settings.applyColour = operation.parameter(KivParameterKey::applyInputColor).intValue() > 0;
    if (*settings.accumulation == Accumulation::Mono || *settings.accumulation == Accumulation::MonoNudged ||
        *settings.accumulation == Accumulation::Wet) {
        // Kept apart from the pattern itself, because an empty pattern alone can't say whether
        // none was asked for or its texture could not be read.
        settings.patternWanted = operation.parameter(KivParameterKey::patternWidth).intValue() >= 1;
        settings.pattern = patternOfOperation(operation);
    }
    return settings;
}

std::optional<KivDabRasterizer::Dab> KivDabRasterizer::dabOfOperation(KivOperation2& operation) {
    return dabOfOperation(operation, settingsOfOperation(operation));
}

// The settings must come from an operation of the same class: colourFamily decides which storages
// are read as tip and wet content.
std::optional<KivDabRasterizer::Dab> KivDabRasterizer::dabOfOperation(KivOperation2& operation,
                                                                      const Settings& given) {
    if (!given.accumulation) return std::nullopt;
    const Settings& settings = given;
    Dab dab;
    dab.accumulation = *settings.accumulation;
    const bool colourFamily = settings.colourFamily;
    // The tip slot's own filtering counts when it is above 0; otherwise the operation's general
    // filtering stands in.
    const int tipFiltering = colourFamily ? (operation.auxFiltering2() > 0 ? operation.auxFiltering2() : operation.filtering())
                                          : (operation.filtering2() > 0 ? operation.filtering2() : operation.filtering());
    const auto tip = planeOfStorage(colourFamily ? operation.auxStorage2().get() : operation.inputStorage2().get(),
                                    tipFiltering == GL_NEAREST);
    if (!tip) return std::nullopt;
    dab.tip = *tip;
    if (dab.accumulation == Accumulation::Wet) {
        // The wet content sits in whichever second slot the tip left free: input 2 for the colour
        // family, auxiliary 2 for the mono one.
        const auto wet = wetContentOf(colourFamily ? operation.inputStorage2().get() : operation.auxStorage2().get());
        if (!wet) return std::nullopt;
        dab.wet = *wet;
        // An absent parameter reads as 0: one look-up each, not two.
        const auto parameter = [&](const QString& name) { return operation.parameter(name).floatValue(); };
        const float angle = parameter(KivParameterKey::wetAngle);
        dab.wet.cosAngle = std::cos(angle);
        dab.wet.sinAngle = std::sin(angle);
        dab.wet.scaleX = parameter(KivParameterKey::wetScaleX);
        dab.wet.scaleY = parameter(KivParameterKey::wetScaleY);
        // A negative load has a meaning of its own, so "unset" has to lie below -2: a property of
        // -0.5 is taken as the load, while -3 falls back to the parameter.
        const float load = operation.inputAlpha2() >= -2.0f ? operation.inputAlpha2()
                                                            : parameter(KivParameterKey::inputAlpha2);
        dab.wet.paintLoad = load;
        dab.wet.smudges = !colourFamily && load < 0.0f;
    }
    // Three corners are enough for a turned or skewed dab. Corners (10, 20), (30, 20) and (10, 50)
    // give the origin (10, 20), across (20, 0) and down (0, 30). The rectangle branch sets only
    // acrossX and downY, as its sides are upright.
    if (const auto& points = operation.inputPoints()) {
        const auto& p = *points;
        dab.originX = p[0].x;
        dab.originY = p[0].y;
        dab.acrossX = p[1].x - p[0].x;
        dab.acrossY = p[1].y - p[0].y;
        dab.downX = p[2].x - p[0].x;
        dab.downY = p[2].y - p[0].y;
    } else {
        const CGRect r = operation.inputRect();
        dab.originX = r.origin.x;
        dab.originY = r.origin.y;
        dab.acrossX = r.size.width;
        dab.downY = r.size.height;
    }
    // A property of 0 counts as set; only a negative one falls through to the parameter.
    // hasParameter() is asked first because an absent parameter reads as 0, which would make the
    // flow 0 instead of the fallback 1.
    const auto floatParameter = [&](const QString& name, float property, float fallback) {
        if (property >= 0.0f) return property;
        return operation.hasParameter(name) ? operation.parameter(name).floatValue() : fallback;
    };
    dab.flow = floatParameter(KivParameterKey::inputAlpha, operation.inputAlpha(), 1.0f);
    dab.maxAlpha = floatParameter(KivParameterKey::maxAlpha, operation.maxAlpha(), 1.0f);
    const KivColorPixel pixel = operation.inputColorPixel();
    // Red alone tells whether the pixel is set. With neither a pixel nor a parameter, the dab
    // keeps its default colour.
    if (pixel.r >= 0.0) {
        dab.colour[0] = float(pixel.r);
        dab.colour[1] = float(pixel.g);
        dab.colour[2] = float(pixel.b);
    } else if (operation.hasParameter(KivParameterKey::inputColor)) {
        const Color colour = operation.parameter(KivParameterKey::inputColor).colorValue();
        dab.colour[0] = float(colour.red());
        dab.colour[1] = float(colour.green());
        dab.colour[2] = float(colour.blue());
    }
    dab.applyColour = settings.applyColour;
    if (const auto& output = operation.outputStorage()) {
        const CGRect untrimmed = output->untrimmedRectInDocumentSpace();
        dab.documentX = untrimmed.origin.x;
        dab.documentY = untrimmed.origin.y;
    }
    if (dab.accumulation == Accumulation::Mono || dab.accumulation == Accumulation::MonoNudged ||
        dab.accumulation == Accumulation::Wet) {
        dab.pattern = settings.pattern;
        // Of the settings only the pattern's filtering may change within a call
        // (a dab with hard edges filters nearest): each dab reads it, as the
        // programs bind the pattern with each dab's filtering. A wet dab's
        // drawable also sets its wet content, turn, scale and load dab by dab (read above).
        if (dab.pattern.plane.pixels)
            dab.pattern.plane.nearest = std::max(operation.filtering(), operation.auxFiltering()) == GL_NEAREST;
        // The dab's own pattern opacity, when set, outweighs the parameter.
        if (operation.patternOpacity() >= 0.0f) dab.pattern.opacity = operation.patternOpacity();
        // A pattern that was asked for but has no readable texture refuses the whole dab, rather
        // than laying it unpatterned. One whose width was set to 0 still has its pixels and
        // passes.
        if (settings.patternWanted && dab.pattern.plane.pixels == nullptr) return std::nullopt;
    }
    return dab;
}
