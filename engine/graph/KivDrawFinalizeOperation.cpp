/*
 * Turns a stroke's gathered coverage into its final pixels, either with a GPU program or with
 * loops over RAM. processGPU asks onTheCPU, then draws through the base class or calls processCPU.
 * The latter gathers the parameters into pass_ on the calling thread, then hands the rows out
 * through processOnCores; processCore finalizes its share of them from input 1 into the output.
 */
#include "engine/graph/KivDrawFinalizeOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/CRandom.h"
#include "platform/GLES.h"


void KivDrawFinalizeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::wet);
    addUniform(KivParameterKey::applyInputColor);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    KivDrawShaders::addPatternUniforms(*this);
    setGPUProgramWithFragmentShader(
        KivDrawShaders::program(QStringLiteral("drawFinalize.frag"), KivDrawShaders::BottomRead::Texture));
}

void KivDrawFinalizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    setUniformInt(parameter(KivParameterKey::wet).intValue(), KivParameterKey::wet);
    setUniformInt(parameter(KivParameterKey::applyInputColor).intValue(), KivParameterKey::applyInputColor);
    autoSetDitherUniforms();
    KivDrawShaders::setPatternUniforms(*this, false);
}

void KivDrawFinalizeOperation::processGPU() {
    if (onTheCPU()) {
        processCPU();
        return;
    }
    KivOperation2::processGPU();
}

bool KivDrawFinalizeOperation::onTheCPU() const {
    // A value given to setOnTheCPU wins, false included; with none set, the GPU context decides.
    return onTheCPU_ ? *onTheCPU_ : KivGPUContext::rendersOnTheCPU();
}

void KivDrawFinalizeOperation::processCPU() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    // The loops do not handle half-packed pixels: the output is then left as it was.
    if (!input || !output || input->halfPacked() || output->halfPacked()) return;
    // The graph hands both over locked; a caller of its own may not.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!input->data8() || !output->data8()) return;
    KivDabRasterizer::Finalize pass;
    const KivColorPixel pixel = inputColorPixel();
    // A red of 0 or more means that inputColorPixel holds a colour. Otherwise the parameter
    // "inputColor" is used, and without that the pass keeps its default colour.
    if (pixel.r >= 0.0) {
        pass.colour[0] = float(pixel.r);
        pass.colour[1] = float(pixel.g);
        pass.colour[2] = float(pixel.b);
    } else if (hasParameter(KivParameterKey::inputColor)) {
        const Color colour = parameter(KivParameterKey::inputColor).colorValue();
        pass.colour[0] = float(colour.red());
        pass.colour[1] = float(colour.green());
        pass.colour[2] = float(colour.blue());
    }
    pass.applyColour = parameter(KivParameterKey::applyInputColor).intValue() > 0;
    // The seed comes from the generator the program's seed comes from, so that
    // a replay paints the same bytes on either path.
    const auto strength = effectiveDitherStrength();
    pass.ditherStrength = strength.value_or(0.0f);
    // Without a dither strength no random number is drawn, so the generator does not advance here.
    pass.ditherSeed = strength ? randomUnitFraction() : 0.0f;
    pass.pattern = KivDabRasterizer::patternOfOperation(*this);
    if (parameter(KivParameterKey::wet).intValue() == 1) {
        pass.wetCurve = KivDabRasterizer::planeOfStorage(auxStorage2().get(), auxFiltering2() == GL_NEAREST);
        // Without its curve the wet pass cannot be computed: the stroke stays as it is.
        if (!pass.wetCurve) return;
    }
    const CGRect untrimmed = output->untrimmedRectInDocumentSpace();
    pass.documentX = untrimmed.origin.x;
    pass.documentY = untrimmed.origin.y;
    // processCore reads pass_ on every core, so it must be complete before the work is handed out.
    pass_ = pass;
    processOnCores(KivStorageManager::sharedInstance().cpuCores());
    // The pixels have been rewritten, so a single colour noted for the whole output no longer
    // holds.
    output->setPlainColor(std::nullopt);
}

void KivDrawFinalizeOperation::processCore(int core, int cores) {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    const KivDabRasterizer::Target from{input->data8(), input->width(), input->height(), input->bytesPerRow(),
                                        input->format()};
    const KivDabRasterizer::Target to{output->data8(), output->width(), output->height(), output->bytesPerRow(),
                                      output->format()};
    // Bands of rows, dealt round the cores.
    constexpr int kRows = 16;
    // The smaller height keeps the first row of each band inside both storages.
    const int height = std::min(from.height, to.height);
    const int step = cores < 1 ? 1 : cores;
    // Each core steps over the others' bands, so no two write the same row: with height 40 and 2
    // cores, core 0 takes the bands from rows 0 and 32, core 1 the band from row 16. The last end
    // is not clipped here (48 in this case). With cores below 1, one call covers all bands.
    for (int band = cores < 1 ? 0 : core; band * kRows < height; band += step)
        KivDabRasterizer::finalize(pass_, from, to, band * kRows, (band + 1) * kRows);
}
