#include "engine/graph/KivFullBlendSingleInputOperation.h"

#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

void KivFullBlendSingleInputOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::forceOpaqueTop);
    addUniform(KivParameterKey::resultMode);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("fullBlendSingleInput.frag")));
}

void KivFullBlendSingleInputOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::forceOpaqueTop).intValue(), KivParameterKey::forceOpaqueTop);
    setUniformInt(parameter(KivParameterKey::resultMode).intValue(), KivParameterKey::resultMode);
}

void KivFullBlendSingleInputOperation::processGPU() {
    const KivDabRasterizer::Merge pass{.kind = KivDabRasterizer::MergeKind::Single,
                                       .forceOpaqueTop = parameter(KivParameterKey::forceOpaqueTop).intValue() == 1,
                                       .opaqueResult = parameter(KivParameterKey::resultMode).intValue() == 2};
    if (!pixelLoopsOnTheCPU() || !KivDabRasterizer::mergeOfOperation(*this, pass)) KivOperation2::processGPU();
}

bool KivFullBlendSingleInputOperation::givesBytesBack() const {
    if (glBlending() || !pixelLoopsOnTheCPU()) return false;
    // Each parameter looked up once (effectiveInputAlpha looks twice): asked for
    // every tile of every sample.
    const auto find = [this](const QString& key) -> const KivParameterValue* {
        const auto found = parameters().constFind(key);
        return found == parameters().constEnd() ? nullptr : &found.value();
    };
    const KivParameterValue* alpha = inputAlpha() >= 0.0f ? nullptr : find(KivParameterKey::inputAlpha);
    if ((inputAlpha() >= 0.0f ? inputAlpha() : alpha ? alpha->floatValue() : 1.0f) != 1.0f) return false;
    const KivParameterValue* force = find(KivParameterKey::forceOpaqueTop);
    const KivParameterValue* mode = find(KivParameterKey::resultMode);
    return !(force && force->intValue() == 1) && !(mode && mode->intValue() == 2);
}

bool KivFullBlendSingleInputOperation::givesInputBack(int64_t outputFormat) const {
    const StoragePtr& input = inputStorage1();
    if (!input || input->isCleanedUp() || !input->data8() || input->halfPacked()) return false;
    if (input->format() != KivPixelFormat::RGBA8 || outputFormat != KivPixelFormat::RGBA8 ||
        !CGRectEqualToRect(input->textureCoords(), CGRectMake(0, 0, 1, 1)))
        return false;
    return givesBytesBack();
}
