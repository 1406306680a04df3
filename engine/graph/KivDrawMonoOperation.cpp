/*
 * Lays one dab into a tile, by a GPU program or in RAM. For the GPU, init declares the uniforms
 * and setUniforms fills them. processCPU brings the destination pixels into the output, builds the
 * dab from the same operation's parameters and lets KivDabRasterizer lay it over them.
 */
#include "engine/graph/KivDrawMonoOperation.h"

#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>

void KivDrawMonoOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::maxAlpha);
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::applyInputColor);
    KivDrawShaders::addPatternUniforms(*this);
    // fragmentShader is virtual, so a subclass can change the program and keep these uniforms.
    setGPUProgramWithVertexShader(twoInputVertexShader(), fragmentShader());
}

QString KivDrawMonoOperation::fragmentShader() const {
    return KivDrawShaders::program(QStringLiteral("drawMono.frag"), KivDrawShaders::BottomRead::Texture);
}

void KivDrawMonoOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    autoSetMaxAlphaUniform();
    autoSetUniformColorForInputColor();
    setUniformInt(parameter(KivParameterKey::applyInputColor).intValue(), KivParameterKey::applyInputColor);
    // With true the operation's own pattern opacity, when set, goes before the parameter.
    KivDrawShaders::setPatternUniforms(*this, true);
}

void KivDrawMonoOperation::processCPU() {
    const auto& output = outputStorage();
    if (!output || output->isCleanedUp() || output->halfPacked() || !KivDabRasterizer::laysInto(output->format())) return;
    const auto& input = inputStorage1();
    // Reading is needed as well as writing, since the dab builds on the alpha already there.
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::ReadAndWrite);
    // The dab reads the pixels it lays over: a separate input 1 is copied in first.
    if (input && input != output && input->format() == output->format() && input->size() == output->size()) {
        const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
        // The bytes are copied as they are, hence the test for equal format and size; the smaller
        // byte count keeps the copy inside both buffers.
        if (input->data8() && output->data8())
            std::copy_n(input->data8(), std::min(input->sizeInBytes(), output->sizeInBytes()), output->data8());
    }
    const auto dab = KivDabRasterizer::dabOfOperation(*this);
    if (!dab || !output->data8()) return;
    const KivDabRasterizer::Target target{output->data8(), output->width(), output->height(), output->bytesPerRow(),
                                          output->format()};
    // Only the rows that rowsOf gives for this dab are laid, not the whole tile.
    const auto [first, end] = KivDabRasterizer::rowsOf(*dab, target);
    KivDabRasterizer::lay(*dab, target, first, end);
    output->setPlainColor(std::nullopt);
}
