/*
 * Runs one pixel operation from its input storages into its output storage, either as a shader
 * draw or as loops on the CPU. A derived init() lists its uniforms and then sets a shader; that
 * step links the programs and records the attribute and uniform locations that later draws rely
 * on. process() picks the path: the GPU one loads the storages, chooses a program, binds it with
 * framebuffer and textures, sends the uniforms, computes a quad and draws it. The CPU one runs
 * processCPU() between two hooks. Settings sit in a parameter dictionary read when uniforms are
 * sent, and some can be overridden by plain fields.
 */
#include "engine/graph/KivOperation2.h"

#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivGPUProgram.h"
#include "engine/storage/KivStorage2.h"

#include <QRegularExpression>
#include "foundation/NSStringReplace.h"
#include "platform/CRandom.h"
#include "platform/Dispatch.h"
#include "platform/GLES.h"


#include <algorithm>

#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

namespace {

const QString kPosition = QStringLiteral("position");
const QString kInputTextureCoordinate = QStringLiteral("inputTextureCoordinate");
const QString kInputTextureCoordinate2 = QStringLiteral("inputTextureCoordinate2");

// The tile geometry ints, in the order they are declared.
const QStringList& textureUniformNames() {
    // Both addTextureUniforms() and setTextureUniforms() walk this list, so a name added here is
    // looked up as well as sent. The values are sent as ints.
    static const QStringList names = {
        KivParameterKey::textureWidth,           KivParameterKey::textureHeight,
        KivParameterKey::imageWidth,             KivParameterKey::imageHeight,
        KivParameterKey::tileOriginXDocSpace,    KivParameterKey::tileOriginYDocSpace,
        KivParameterKey::textureWidthDocSpace,   KivParameterKey::textureHeightDocSpace,
        KivParameterKey::inputTileOriginXDocSpace, KivParameterKey::inputTileOriginYDocSpace,
        KivParameterKey::inputTextureWidthDocSpace, KivParameterKey::inputTextureHeightDocSpace,
        KivParameterKey::layerWidth,             KivParameterKey::layerHeight,
        KivParameterKey::layerOriginX,           KivParameterKey::layerOriginY,
    };
    return names;
}

// A fresh seed in [0, 1) from the platform's random numbers.
bool rectsEqual(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

}  // namespace

KivOperation2::KivOperation2() = default;
KivOperation2::~KivOperation2() = default;

// A derived init() has to call this before it adds anything, since the attribute map, the uniform
// list and the parameter dictionary are created here.
void KivOperation2::init() {
    flushAfterDraw_ = false;
    glBlending_ = false;
    dontProcessPlainInput1_ = true;
    dontProcessPlainInput2_ = true;
    forceProcessingGPUDiffRect_ = false;
    forceCPUProcessing_ = false;
    tag_ = 0;
    filtering_ = GL_NEAREST;
    auxFiltering_ = GL_NEAREST;
    // bindTextures() takes these three filters only when they are above 0, so -1 leaves filtering_
    // in force for their textures.
    auxFiltering2_ = -1;
    filtering1_ = -1;
    filtering2_ = -1;
    // A negative value stands for "not set", which leaves 0 usable as a real opacity;
    // effectiveInputAlpha() then tries the parameter and at last takes 1.
    inputAlpha_ = -1.0f;
    inputAlpha2_ = -2.0f;
    maxAlpha_ = -1.0f;
    ditherStrength_ = -1.0f;
    patternOpacity_ = 0.0f;
    name_ = QStringLiteral("Default Operation");
    inputColorPixel_ = KivColorPixel{};
    attributes_ = std::make_shared<QHash<QString, int>>();
    uniforms_ = std::make_shared<QStringList>();
    parameters_ = std::make_shared<KivParameterDictionary>();
}

std::shared_ptr<KivOperation2> KivOperation2::createOperation() { return makeOperation<KivOperation2>(); }

std::shared_ptr<KivOperation2> KivOperation2::newOperation() const { return createOperation(); }

std::shared_ptr<KivOperation2> KivOperation2::copy() const {
    // Fields not assigned below keep what newOperation() gave them.
    std::shared_ptr<KivOperation2> op = newOperation();
    // The pointers are copied, not the contents: a setParameter() on either operation changes the
    // dictionary both read, until setParameters() gives one of them another. The attribute map and
    // the uniform list are shared in the same way.
    op->parameters_ = parameters_;
    op->attributes_ = attributes_;
    op->uniforms_ = uniforms_;
    op->flushAfterDraw_ = flushAfterDraw_;
    op->glBlending_ = glBlending_;
    op->filtering_ = filtering_;
    op->auxFiltering_ = auxFiltering_;
    op->dontProcessPlainInput1_ = dontProcessPlainInput1_;
    op->dontProcessPlainInput2_ = dontProcessPlainInput2_;
    op->name_ = name_;
    op->inputStorage1_ = inputStorage1_;
    op->inputStorage2_ = inputStorage2_;
    op->inputStorage3_ = inputStorage3_;
    op->inputStorage4_ = inputStorage4_;
    op->outputStorage_ = outputStorage_;
    op->gpuProgram_ = gpuProgram_;
    return op;
}

QString KivOperation2::className() const {
    // Dereferencing this yields the dynamic type, so an error thrown by a base method names the
    // derived operation.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // Given no buffer, the demangler allocates one with malloc, hence the free() after fromUtf8()
    // has copied the text. On failure the mangled name is used and free() receives null, which it
    // accepts.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return result;
}

// --- Parameters -------------------------------------------------------------

void KivOperation2::setParameter(const KivParameterValue& value, const QString& name) {
    // Counts every write, even one that stores an equal value; setParameterIfChanged() is the way
    // to leave the count alone in that case.
    ++parametersRevision_;
    parameters_->insert(name, value);
}

void KivOperation2::setParameterIfChanged(const KivParameterValue& value, const QString& name) {
    // An absent name is compared as a default-made value, so setting such a value on an absent
    // name may store nothing.
    if (!(parameter(name) == value)) setParameter(value, name);
}

// A given dictionary is adopted, not copied, so its other holders go on sharing it. Null empties
// the present dictionary in place, which its other holders see too.
void KivOperation2::setParameters(std::shared_ptr<KivParameterDictionary> parameters) {
    ++parametersRevision_;
    if (parameters)
        parameters_ = std::move(parameters);
    else
        parameters_->clear();
}

bool KivOperation2::hasParameter(const QString& name) const { return parameters_->contains(name); }

void KivOperation2::setInputPoints(std::optional<std::array<CGPoint, 4>> points) {
    // Only going from no points to points, or back, is reported to the node. Moving existing
    // points is not, because answers kept about the graph depend on whether there are points and
    // not on where they lie.
    const bool changesKind = points.has_value() != inputPoints_.has_value();
    inputPoints_ = points;
    if (!changesKind) return;
    if (const std::shared_ptr<KivNode3> owner = node()) owner->markChanged();
}

const KivParameterValue& KivOperation2::parameter(const QString& name) const {
    static const KivParameterValue none;
    // The result refers either into the dictionary or to one shared default value, so it never
    // dangles for an absent name, but it should be used before the dictionary is next written.
    const KivParameterValue* value = parameters_->find(name);
    return value ? *value : none;
}

// --- Attributes and uniforms --------------------------------------------------

void KivOperation2::addAttribute(const QString& name) { attributes_->insert(name, 0); }

// Zero is the answer for an unknown name and also the placeholder held until a program is set, so
// it does not prove that the attribute sits at location 0.
int KivOperation2::getAttribute(const QString& name) const { return attributes_->value(name, 0); }

void KivOperation2::setAttributes(std::shared_ptr<QHash<QString, int>> attributes) {
    attributes_ = attributes ? std::move(attributes) : std::make_shared<QHash<QString, int>>();
}

// Duplicates are kept; a repeated name merely has its location looked up again when the program is
// set.
void KivOperation2::addUniform(const QString& name) { uniforms_->append(name); }

bool KivOperation2::hasUniform(const QString& name) const { return uniforms_->contains(name); }

void KivOperation2::setUniforms(std::shared_ptr<QStringList> uniforms) {
    uniforms_ = uniforms ? std::move(uniforms) : std::make_shared<QStringList>();
}

void KivOperation2::addTextureUniforms() {
    for (const QString& name : textureUniformNames()) addUniform(name);
    addUniform(KivParameterKey::randomSeed);
    // setTextureUniforms() makes the same test, so a single-phase operation neither looks up nor
    // sends the phase. The two conditions have to stay alike.
    if (processingPhases() > 1) addUniform(KivParameterKey::phase);
}

// --- Queries ------------------------------------------------------------------

bool KivOperation2::hasTwoInputs() const {
    // Judged by the live children of the owning node and not by the storages: without a node the
    // operation counts as having one input, even when inputStorage2_ is set.
    const std::shared_ptr<KivNode3> owner = node_.lock();
    return owner && owner->hasTwoOrMoreChildren();
}

// Scales a length from full resolution to a mipmap level, each level halving it: 100 at level 3
// becomes 100 / 2^2 = 25. Levels below 2 are all full resolution.
double KivOperation2::value(double v, int forMipmapLevel) {
    if (forMipmapLevel < 2) return v;
    return v / std::pow(2.0, forMipmapLevel - 1);
}

// Without a storage the answer is 1, the level at which value() leaves lengths as they are.
int KivOperation2::mipmapLevelOfInputStorage() const { return inputStorage1_ ? inputStorage1_->level() : 1; }

int KivOperation2::mipmapLevelOfOutputStorage() const { return outputStorage_ ? outputStorage_->level() : 1; }

// Fits operations whose output pixel depends on the input pixel at the same place. One that shifts
// pixels or reads neighbours has to override this, or the pixels it needs at the border are not
// asked for.
CGRect KivOperation2::sourceRectFromRect(CGRect rect, int) const { return rect; }

CGRect KivOperation2::processingRectFromRect(CGRect rect, int) const { return rect; }

std::vector<KivOperation2::StoragePtr>& KivOperation2::multiOutputStorage() {
    // Made on first use, so an operation without extra outputs carries no vector. The reserve
    // gives room only; the vector starts empty.
    if (!multiOutputStorage_) {
        multiOutputStorage_.emplace();
        multiOutputStorage_->reserve(3);
    }
    return *multiOutputStorage_;
}

// --- Processing ---------------------------------------------------------------

void KivOperation2::process() {
    // All three conditions must hold for a shader draw: forceCPUProcessing_ sends the work to the
    // CPU even where the GPU path is available and allowed.
    if (isGPUProcessingAvailable() && allowGPUProcessing() && !forceCPUProcessing_) {
        processGPU();
        return;
    }
    // A false answer ends the run before any pixel work, and postProcessCPU() is then not called,
    // so the hook must itself release whatever it took before refusing.
    if (!preProcessCPU()) return;
    processCPU();
    postProcessCPU();
}

void KivOperation2::processCPU() {
    // Reached when an operation is sent down the CPU path without overriding this. Throwing makes
    // the gap visible instead of leaving the output unchanged.
    throw KivUnimplementedMethodError(QStringLiteral("processCPU: in %1").arg(className()));
}

void KivOperation2::processCore(int, int) {
    throw KivUnimplementedMethodError(QStringLiteral("processCore:cores: in %1").arg(className()));
}

void KivOperation2::processOnCores(int cores) {
    // Fewer than one core means a single call on the calling thread. The -1 passed as the core
    // count is what forEachRowOfCore() reads as "core 0 takes every row".
    if (cores < 1) {
        processCore(0, -1);
        return;
    }
    // The calls may run at the same time, so a processCore() override may write only to rows that
    // belong to its own core.
    dispatchApply(static_cast<std::size_t>(cores),
                  [this, cores](std::size_t core) { processCore(static_cast<int>(core), cores); });
}

void KivOperation2::forEachRowOfCore(int core, int cores, int height, const std::function<void(int)>& body) {
    if (cores < 1) {
        // In the undivided run, another core index gets no rows, so none is done twice.
        if (core != 0) return;
        for (int y = 0; y < height; ++y) body(y);
        return;
    }
    // Rows are dealt out in turn: with 4 cores and a height of 10, core 1 gets rows 1, 5 and 9,
    // and core 3 gets 3 and 7. No row belongs to two cores, an expensive area is spread over
    // several, and a core numbered at or past the height gets nothing.
    for (int y = core; y < height; y += cores) body(y);
}

KivOperation2::PixelSpan KivOperation2::drawClipPixels(int width, int height) const {
    PixelSpan span{0, width, 0, height};
    if (drawClip_) {
        // Rounded outward, so a pixel that the clip touches in part is included: x from 10.4 to
        // 15.6 becomes 10 to 16.
        const CGRect clip = CGRectIntegral(*drawClip_);
        span.firstX = std::clamp(int(CGRectGetMinX(clip)), 0, width);
        // The start is the lower bound here, so the span is never negative. A clip from x -20 to
        // -5 gives 0 to 0, and one wholly past the right edge gives width to width; loops over
        // either do nothing.
        span.endX = std::clamp(int(CGRectGetMaxX(clip)), span.firstX, width);
        span.firstY = std::clamp(int(CGRectGetMinY(clip)), 0, height);
        span.endY = std::clamp(int(CGRectGetMaxY(clip)), span.firstY, height);
    }
    return span;
}

int KivOperation2::processingMode() const {
    if (!isGPUProcessingAvailable() || !allowGPUProcessing()) return KivProcessingModeCPU;
    if (!inputStorage1_) return KivProcessingModeClear;
    // With one input, an empty storage is handed on as it stands instead of being drawn.
    if (!hasTwoInputs()) return inputStorage1_->isEmpty() ? KivProcessingModePassInput1 : KivProcessingModeGPU;
    // A second storage that was never set counts the same as an empty one.
    const bool input2Empty = !inputStorage2_ || inputStorage2_->isEmpty();
    // The flag decides only the case of a filled input 1 over an empty input 2: passed on when it
    // is true, drawn when it is false. With both inputs empty, the next test passes input 1 on
    // either way.
    if (input2Empty && dontProcessPlainInput2_) return KivProcessingModePassInput1;
    if (inputStorage1_->isEmpty() && input2Empty) return KivProcessingModePassInput1;
    return KivProcessingModeGPU;
}

// --- Program building ---------------------------------------------------------

const QString& KivOperation2::defaultVertexShader() {
    return KivShaderSource::text(QStringLiteral("default.vert"));
}

const QString& KivOperation2::twoInputVertexShader() {
    return KivShaderSource::text(QStringLiteral("twoInput.vert"));
}

const QString& KivOperation2::defaultFragmentShader() {
    return KivShaderSource::text(QStringLiteral("default.frag"));
}

void KivOperation2::setGPUProgramWithFragmentShader(const QString& fragmentShader) {
    setGPUProgramWithVertexShader(defaultVertexShader(), fragmentShader);
}

void KivOperation2::setGPUProgramWithVertexShader(const QString& vertexShader) {
    setGPUProgramWithVertexShader(vertexShader, defaultFragmentShader());
}

QString KivOperation2::prepareFragmentShader(const QString& fragmentShader, bool frameStorageReadsAllowed) {
    using namespace KivOperationShaders;
    // One source text carries alternative parts between paired tags. The part that is not wanted
    // is cut out with its tags, while for the wanted one only the tags are removed and the text
    // between them stays.
    QString text = stringByRemovingStringBetweenTags(fragmentShader, QStringLiteral("_MAC_VERSION_"));
    text.remove(QStringLiteral("_IOS_VERSION_"));
    // The placeholders are expanded before the fetch tags are handled, so tags inside the inserted
    // functions are resolved as well.
    text.replace(QStringLiteral("_HALFPACK_FUNCTIONS_"), halfPackFunctions());
    text.replace(QStringLiteral("_FILTER_LOCATIONS_FUNCTIONS_"), filterLocationFunctions());
    if (frameStorageReadsAllowed) {
        text = stringByRemovingStringBetweenTags(text, QStringLiteral("_NOTFETCH_VERSION_"));
        text.remove(QStringLiteral("_FETCH_VERSION_"));
        // GLSL wants extension directives ahead of ordinary code, so the line goes in front of the
        // finished text.
        text.prepend(QStringLiteral("#extension GL_EXT_shader_framebuffer_fetch : require\n"));
    } else {
        text = stringByRemovingStringBetweenTags(text, QStringLiteral("_FETCH_VERSION_"));
        text.remove(QStringLiteral("_NOTFETCH_VERSION_"));
    }
    // Cutting a part out can leave a bare second semicolon behind.
    text.replace(QStringLiteral("; ;"), QStringLiteral(";"));
    return text;
}

void KivOperation2::initializeProgram(const ProgramPtr& program) {
    // The context may return a program that another operation has already linked. Attribute
    // locations are fixed when a program is linked, so the names are given before link() and a
    // linked program is left untouched.
    if (!program || program->initialized()) return;
    // A fixed order, so that every operation sharing the program agrees on locations.
    QStringList names = attributes_->keys();
    names.sort();
    for (const QString& name : names) program->addAttribute(name);
    program->link();
}

void KivOperation2::setGPUProgramWithVertexShader(const QString& vertexShader, const QString& fragmentShader) {
    // Appended to whatever the derived init() listed, so the look-up loop below covers both. A
    // uniform added after this method has run is not looked up by it.
    addUniform(QStringLiteral("inputImageTexture"));
    addUniform(QStringLiteral("inputImageTexture2"));
    addUniform(QStringLiteral("inputImageTextureAux"));
    addUniform(QStringLiteral("inputImageTextureAux2"));
    addAttribute(kPosition);
    addAttribute(kInputTextureCoordinate);
    addAttribute(kInputTextureCoordinate2);

    // Compiling and linking are GL calls and need a current context.
    KivGPUContext::useContext();
    KivGPUContext& context = *KivGPUContext::sharedContext();
    gpuProgram_ = context.programForVertexShader(vertexShader, prepareFragmentShader(fragmentShader, false));
    initializeProgram(gpuProgram_);
    gpuProgramWithFrameStorageReads_.reset();
    // Taken as true until the shader text shows otherwise. canDrawOverInput1() refuses while it is
    // true, because a program that samples input 1 would be reading the very texture it draws
    // into.
    frameStorageProgramSamplesInput1_ = true;
    if (KivGPUContext::deviceSupportsFramebufferReads()) {
        const QString text = prepareFragmentShader(fragmentShader, true);
        gpuProgramWithFrameStorageReads_ = context.programForVertexShader(vertexShader, text);
        initializeProgram(gpuProgramWithFrameStorageReads_);
        // Finds the sampler used as an argument: "texture2D(inputImageTexture, uv)" matches, but
        // the declaration, which ends in a semicolon, does not, and neither does
        // inputImageTexture2, whose name goes on with a digit.
        static const QRegularExpression samplesInput1(QStringLiteral("\\binputImageTexture\\s*[,)]"));
        // A source without a fetch part has no way to take input 1 from the framebuffer, so it
        // counts as sampling whatever the search finds.
        frameStorageProgramSamplesInput1_ =
            !fragmentShader.contains(QStringLiteral("_FETCH_VERSION_")) || text.contains(samplesInput1);
    }

    // The locations come from the plain program but are used for draws with either one; that works
    // because initializeProgram() gives both the same names in the same order.
    for (auto it = attributes_->begin(); it != attributes_->end(); ++it) {
        const int location = static_cast<int>(gpuProgram_->attributeIndex(it.key()));
        it.value() = location;
        glEnableVertexAttribArray(static_cast<GLuint>(location));
    }
    for (const QString& name : *uniforms_) {
        // Uniform locations belong to one program, so each of the two does its own look-up.
        gpuProgram_->updateUniformIndex(name);
        if (gpuProgramWithFrameStorageReads_) gpuProgramWithFrameStorageReads_->updateUniformIndex(name);
    }
    // Leaves the cache on the plain program, the state in which processGPU() expects to find it.
    updateCachedUniforms();
    cachedInputTextureCoordinateAttribute_ = getAttribute(kInputTextureCoordinate);
    cachedInputTextureCoordinate2Attribute_ = getAttribute(kInputTextureCoordinate2);
    cachedPositionAttribute_ = getAttribute(kPosition);
}

// Reads the locations from the given program, or from gpuProgram_ when it is null. The cache
// describes one program at a time, so it has to be refreshed whenever a draw switches to the other
// one.
void KivOperation2::updateCachedUniforms(const ProgramPtr& program) {
    const ProgramPtr& from = program ? program : gpuProgram_;
    if (!from) return;
    KivGPUProgram& p = *from;
    cachedInputImageTextureUniformIndex_ = p.uniformIndex(QStringLiteral("inputImageTexture"));
    cachedInputImageTexture2UniformIndex_ = p.uniformIndex(QStringLiteral("inputImageTexture2"));
    cachedInputImageTextureAuxUniformIndex_ = p.uniformIndex(QStringLiteral("inputImageTextureAux"));
    cachedInputImageTextureAux2UniformIndex_ = p.uniformIndex(QStringLiteral("inputImageTextureAux2"));
    cachedInputAlphaUniformIndex_ = p.uniformIndex(KivParameterKey::inputAlpha);
    cachedInputAlpha2UniformIndex_ = p.uniformIndex(KivParameterKey::inputAlpha2);
    cachedMaxAlphaUniformIndex_ = p.uniformIndex(KivParameterKey::maxAlpha);
    cachedPatternOpacityUniformIndex_ = p.uniformIndex(KivParameterKey::patternOpacity);
    cachedInputColorUniformIndex_ = p.uniformIndex(KivParameterKey::inputColor);
    cachedDitherSeedUniformIndex_ = p.uniformIndex(KivParameterKey::ditherSeed);
    cachedDitherStrengthUniformIndex_ = p.uniformIndex(KivParameterKey::ditherStrength);
}

// --- Uniform setting ----------------------------------------------------------

void KivOperation2::setUniforms() {
    if (!currentProgram_) return;
    // The numbers are texture units and pair with GL_TEXTURE2 to GL_TEXTURE5 in bindTextures():
    // input 1, input 2, then the two auxiliary storages. A change here needs the same change
    // there.
    currentProgram_->setUniformInt(2, cachedInputImageTextureUniformIndex_);
    currentProgram_->setUniformInt(3, cachedInputImageTexture2UniformIndex_);
    currentProgram_->setUniformInt(4, cachedInputImageTextureAuxUniformIndex_);
    currentProgram_->setUniformInt(5, cachedInputImageTextureAux2UniformIndex_);
}

void KivOperation2::setTextureUniforms() {
    for (const QString& name : textureUniformNames()) setUniformInt(parameter(name).intValue(), name);
    // A seed parameter makes the draw repeatable. Without one, each call sends a new random value.
    setUniformFloat(hasParameter(KivParameterKey::randomSeed) ? parameter(KivParameterKey::randomSeed).floatValue() : randomUnitFraction(), KivParameterKey::randomSeed);
    if (processingPhases() > 1) setUniformInt(parameter(KivParameterKey::phase).intValue(), KivParameterKey::phase);
}

// Every draw sets every uniform its shader reads: a uniform left unset would keep
// the value another operation sharing the program sent last. Where neither the
// field nor the parameter is set, opacity and the alpha cap are full.
bool KivOperation2::pixelLoopsOnTheCPU() const {
    // A choice made for this operation wins over the context's general answer.
    return pixelLoopsOnTheCPU_ ? *pixelLoopsOnTheCPU_ : KivGPUContext::rendersOnTheCPU();
}

float KivOperation2::effectiveInputAlpha() const {
    // The field comes first, then the parameter, then 1. With the field at -1 and a parameter of
    // 0.5 the result is 0.5; a field of 0 gives 0 and the parameter is not looked at.
    if (inputAlpha_ >= 0.0f) return inputAlpha_;
    const KivParameterValue* alpha = parameters_->find(KivParameterKey::inputAlpha);
    return alpha ? alpha->floatValue() : 1.0f;
}

std::optional<float> KivOperation2::effectiveDitherStrength() const {
    if (ditherStrength_ >= 0.0f) return ditherStrength_;
    if (const KivParameterValue* strength = parameters_->find(KivParameterKey::ditherStrength))
        return strength->floatValue();
    // No value means that dithering was never asked for, which callers can tell apart from a
    // strength of 0.
    return std::nullopt;
}

void KivOperation2::autoSetInputAlphaUniform() { setUniformFloat(effectiveInputAlpha(), KivParameterKey::inputAlpha); }

void KivOperation2::autoSetInputAlpha2Uniform() {
    if (inputAlpha2_ >= -2.0f)
        setUniformFloat(inputAlpha2_, KivParameterKey::inputAlpha2);
    else if (hasParameter(KivParameterKey::inputAlpha2))
        setUniformFloat(parameter(KivParameterKey::inputAlpha2).floatValue(), KivParameterKey::inputAlpha2);
}

void KivOperation2::autoSetMaxAlphaUniform() {
    float value = 1.0f;
    if (maxAlpha_ >= 0.0f)
        value = maxAlpha_;
    else if (hasParameter(KivParameterKey::maxAlpha))
        value = parameter(KivParameterKey::maxAlpha).floatValue();
    setUniformFloat(value, KivParameterKey::maxAlpha);
}

void KivOperation2::autoSetPatternOpacityUniform() {
    float value = 0.0f;
    if (patternOpacity_ >= 0.0f)
        value = patternOpacity_;
    else if (hasParameter(KivParameterKey::patternOpacity))
        value = parameter(KivParameterKey::patternOpacity).floatValue();
    setUniformFloat(value, KivParameterKey::patternOpacity);
}

void KivOperation2::autoSetUniformColorForInputColor() {
    // Only the red channel is tested, so a negative red marks the whole pixel as not set. The
    // colour is written straight to currentProgram_, which must have been chosen already, as it is
    // when processGPU() calls setUniforms().
    if (inputColorPixel_.r >= 0.0) {
        currentProgram_->setUniformFloat1(static_cast<float>(inputColorPixel_.r), static_cast<float>(inputColorPixel_.g),
                                          static_cast<float>(inputColorPixel_.b), KivParameterKey::inputColor);
    } else if (hasParameter(KivParameterKey::inputColor)) {
        setUniformColor(parameter(KivParameterKey::inputColor).colorValue(), KivParameterKey::inputColor);
    } else {
        // Black is sent explicitly, since another operation sharing the program may have left its
        // own colour in the uniform.
        currentProgram_->setUniformFloat1(0.0f, 0.0f, 0.0f, KivParameterKey::inputColor);
    }
}

void KivOperation2::autoSetUniformColorForName(const QString& name) {
    if (inputColorPixel_.r >= 0.0) {
        currentProgram_->setUniformFloat1(static_cast<float>(inputColorPixel_.r), static_cast<float>(inputColorPixel_.g),
                                          static_cast<float>(inputColorPixel_.b), name);
    } else if (hasParameter(name)) {
        setUniformColor(parameter(name).colorValue(), name);
    }
}

void KivOperation2::autoSetDitherUniforms() {
    const auto strength = effectiveDitherStrength();
    // A new seed for each call varies the noise from draw to draw. Without a strength both
    // uniforms go out as 0, so the values of an earlier draw do not linger.
    setUniformFloat(strength ? randomUnitFraction() : 0.0f, KivParameterKey::ditherSeed);
    setUniformFloat(strength.value_or(0.0f), KivParameterKey::ditherStrength);
}

void KivOperation2::setUniformFloat(float value, const QString& forName) {
    // Without a chosen program the value is dropped and not kept for a later draw.
    if (currentProgram_) currentProgram_->setUniformFloat(value, forName);
}

void KivOperation2::setUniformInt(int value, const QString& forName) {
    if (currentProgram_) currentProgram_->setUniformInt(value, forName);
}

void KivOperation2::setUniformColor(const Color& color, const QString& forName) {
    // Only three components go out; the colour's alpha is not sent.
    if (currentProgram_)
        currentProgram_->setUniformFloat1(static_cast<float>(color.red()), static_cast<float>(color.green()),
                                          static_cast<float>(color.blue()), forName);
}

void KivOperation2::setUniformPoint(CGPoint point, const QString& forName) {
    if (currentProgram_)
        currentProgram_->setUniformFloat1(static_cast<float>(point.x), static_cast<float>(point.y), forName);
}

void KivOperation2::setUniformSize(CGSize size, const QString& forName) {
    if (currentProgram_)
        currentProgram_->setUniformFloat1(static_cast<float>(size.width), static_cast<float>(size.height), forName);
}

void KivOperation2::setInputAlphaUniformFloat(float value) {
    // Goes by the cached location instead of the name, so the cache must describe currentProgram_.
    // processGPU() sees to that by refreshing it before a draw over input 1.
    if (currentProgram_) currentProgram_->setUniformFloat(value, cachedInputAlphaUniformIndex_);
}

// --- GPU run -------------------------------------------------------------------

void KivOperation2::loadOutputForDrawing() {
    KivStorage2& output = *outputStorage_;
    const CGSize s = output.size();
    const CGRect whole = CGRectMake(0, 0, s.width, s.height);
    // True when the quad replaces every pixel, so the old content need not be brought back. For a
    // 512 by 512 output, an input rectangle from -1 to 513 both ways qualifies, while one that is
    // 511 high does not, because the last row has to survive. Free corner points, a clip or a
    // partly hidden output also rule it out.
    const bool overwritesAll = !inputPoints_ && !drawClip_ && rectsEqual(CGRectIntersection(inputRect_, whole), whole) &&
                               rectsEqual(outputRect_, whole) && output.isFullyVisible();
    // A blended draw reads what is under it, so the old content must be real pixels.
    if (overwritesAll && !glBlending_)
        output.loadToVRAMForWriting();
    else
        output.loadToVRAMForReadingAndWriting();
}

void KivOperation2::setOutputStorageDetailParameters() {
    const KivStorage2& output = *outputStorage_;
    const CGRect out = output.untrimmedRectInDocumentSpace();
    // These values travel through the parameter dictionary, so they have to be stored before
    // setUniforms() sends them. Each store also raises parametersRevision_.
    setParameter(512, KivParameterKey::tileSize);
    setParameter(out.size.width, KivParameterKey::textureWidthDocSpace);
    setParameter(out.size.height, KivParameterKey::textureHeightDocSpace);
    setParameter(out.origin.x, KivParameterKey::tileOriginXDocSpace);
    setParameter(out.origin.y, KivParameterKey::tileOriginYDocSpace);
    setParameter(out.size.width, KivParameterKey::tileSizeDocSpace);
    // The storage's own size in pixels, as against the document-space sizes above.
    setParameter(output.size().width, KivParameterKey::textureWidth);
    setParameter(output.size().height, KivParameterKey::textureHeight);
    if (inputStorage1_) {
        // A buffer assembled for one operation may carry only its trimmed rectangle.
        const CGRect untrimmed = inputStorage1_->untrimmedRectInDocumentSpace();
        const CGRect in = CGRectIsEmpty(untrimmed) ? inputStorage1_->rectInDocumentSpace() : untrimmed;
        setParameter(in.size.width, KivParameterKey::inputTextureWidthDocSpace);
        setParameter(in.size.height, KivParameterKey::inputTextureHeightDocSpace);
        setParameter(in.origin.x, KivParameterKey::inputTileOriginXDocSpace);
        setParameter(in.origin.y, KivParameterKey::inputTileOriginYDocSpace);
    }
}

// Fills three arrays for a strip of four corners: positions from -1 to 1, coordinates within the
// output, and coordinates within the drawn input from 0 to 1. outputRect_ must have a width and a
// height, since both are divisors.
void KivOperation2::computeVertices(CGRect r) {
    const CGRect o = outputRect_;
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
    if (!inputPoints_) {
        // Edges become fractions of the output: a rectangle from x 128 to 384 in an output 512
        // wide gives 0.25 and 0.75, which the positions below turn into -0.5 and 0.5.
        float x0 = static_cast<float>((r.origin.x - o.origin.x) / o.size.width);
        float y0 = static_cast<float>((r.origin.y - o.origin.y) / o.size.height);
        float x1 = static_cast<float>((r.origin.x - o.origin.x + r.size.width) / o.size.width);
        float y1 = static_cast<float>((r.origin.y - o.origin.y + r.size.height) / o.size.height);
        const KivStorage2& output = *outputStorage_;
        // Such an output is drawn only where it has content. The input coordinates are cut by the
        // same share as the quad, or the picture would be squeezed into the smaller area.
        if (output.trimsDrawsToContent()) {
            const CGRect tc = output.textureCoords();
            const float minX = static_cast<float>(CGRectGetMinX(tc));
            const float minY = static_cast<float>(CGRectGetMinY(tc));
            const float maxX = static_cast<float>(CGRectGetMaxX(tc));
            const float maxY = static_cast<float>(CGRectGetMaxY(tc));
            // Every divisor uses the untrimmed quad.
            const float ux0 = x0, uy0 = y0, ux1 = x1, uy1 = y1;
            // For a quad from 0.5 to 1 and content ending at 0.75, right becomes 1 - 0.25 / 0.5 =
            // 0.5: the left half of the quad is drawn with the left half of the input.
            if (x1 > maxX) {
                right = 1.0f - (ux1 - maxX) / (ux1 - ux0);
                x1 = maxX;
            }
            if (y1 > maxY) {
                bottom = 1.0f - (uy1 - maxY) / (uy1 - uy0);
                y1 = maxY;
            }
            // The near edge works the same way: a quad from 0 to 1 with content starting at 0.25
            // gets left = 0.25.
            if (x0 < minX) {
                left = (minX - ux0) / (ux1 - ux0);
                x0 = minX;
            }
            if (y0 < minY) {
                top = (minY - uy0) / (uy1 - uy0);
                y0 = minY;
            }
        }
        drawVertices_ = {2 * x0 - 1, 2 * y0 - 1, 2 * x1 - 1, 2 * y0 - 1, 2 * x0 - 1, 2 * y1 - 1, 2 * x1 - 1, 2 * y1 - 1};
        textureVertices_ = {x0, y0, x1, y0, x0, y1, x1, y1};
    } else {
        for (int k = 0; k < 4; ++k) {
            // The points are taken in strip order: the first two share the input's first edge in
            // y, the last two its other edge. The input keeps its full 0 to 1 range, so it is
            // stretched onto the four corners, and no trimming is applied.
            const CGPoint p = (*inputPoints_)[static_cast<std::size_t>(k)];
            const float nx = static_cast<float>((p.x - o.origin.x) / o.size.width);
            const float ny = static_cast<float>((p.y - o.origin.y) / o.size.height);
            drawVertices_[static_cast<std::size_t>(2 * k)] = 2 * nx - 1;
            drawVertices_[static_cast<std::size_t>(2 * k + 1)] = 2 * ny - 1;
            textureVertices_[static_cast<std::size_t>(2 * k)] = nx;
            textureVertices_[static_cast<std::size_t>(2 * k + 1)] = ny;
        }
    }
    // With nearest filtering, rounding can put a coordinate that lies exactly on a texel edge on
    // either side; a tiny shift tips such ties one way.
    const float bias = 0.0000001f;
    left += bias;
    top += bias;
    right += bias;
    bottom += bias;
    textureVertices2_ = {left, top, right, top, left, bottom, right, bottom};
}

void KivOperation2::enableAttributeArrays() {
    // With a second input, input 1 is read at the place being written in the output, and input 2
    // by the quad's own 0 to 1 coordinates. A lone input is stretched over the quad and uses the
    // latter.
    const float* input1 = inputStorage2_ ? textureVertices_.data() : textureVertices2_.data();
    const GLuint coordinate = static_cast<GLuint>(cachedInputTextureCoordinateAttribute_);
    const GLuint coordinate2 = static_cast<GLuint>(cachedInputTextureCoordinate2Attribute_);
    const GLuint position = static_cast<GLuint>(cachedPositionAttribute_);
    glEnableVertexAttribArray(coordinate);
    glEnableVertexAttribArray(coordinate2);
    glEnableVertexAttribArray(position);
    // With no buffer object bound, GL keeps these pointers and reads the arrays only in
    // glDrawArrays(), so the members must not change before the draw.
    glVertexAttribPointer(coordinate, 2, GL_FLOAT, GL_FALSE, 0, input1);
    glVertexAttribPointer(coordinate2, 2, GL_FLOAT, GL_FALSE, 0, textureVertices2_.data());
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, drawVertices_.data());
}

bool KivOperation2::canDrawOverInput1() const {
    // True when input 1's storage may serve as the output too. The program must take input 1 from
    // the pixel it is writing, so blending, free corners, whole-output draws, tile geometry and
    // packed formats all rule it out.
    return gpuProgramWithFrameStorageReads_ && !frameStorageProgramSamplesInput1_ && !glBlending_ && !inputPoints_ &&
           !forceProcessingWholeOutput() && !needsOutputStorageDetails() && !packOutput() && !needsPackedInput1() &&
           !needsPackedInput2();
}

void KivOperation2::processGPU() {
    if (!outputStorage_ || !gpuProgram_) return;
    // Half-packed buffers brought back from their plain colour must come back packed.
    installPackedFill();
    // Packing applies to RGBAHalf storages only, and the halfPacked() test keeps one from being
    // packed twice.
    if (needsPackedInput1() && inputStorage1_ && !inputStorage1_->halfPacked() && inputStorage1_->format() == KivPixelFormat::RGBAHalf)
        halfPack(*inputStorage1_);
    if (needsPackedInput2() && inputStorage2_ && !inputStorage2_->halfPacked() && inputStorage2_->format() == KivPixelFormat::RGBAHalf)
        halfPack(*inputStorage2_);
    // Each storage present needs its texture before bindTextures() asks for it.
    for (const StoragePtr& s : {inputStorage1_, inputStorage2_, auxStorage_, auxStorage2_})
        if (s) s->loadToVRAMForReadingAndWriting();
    loadOutputForDrawing();
    // Once drawn into, the output no longer has one plain colour. The mark goes only after
    // loading, which may need that colour to fill the texture.
    outputStorage_->setPlainColor(std::nullopt);
    KivGPUContext::useContext();

    CGRect drawn = inputRect_;
    // The quad then reaches the parts of the output that the input does not cover, so the shader
    // runs there as well.
    if (forceProcessingWholeOutput()) drawn = CGRectUnion(inputRect_, outputRect_);
    if (needsOutputStorageDetails()) setOutputStorageDetailParameters();

    // The same storage on both sides means drawing in place, where input 1 is read from the
    // framebuffer and the other program is needed.
    const bool overInput1 = inputStorage1_ && inputStorage1_ == outputStorage_;
    currentProgram_ = overInput1 ? gpuProgramWithFrameStorageReads_ : gpuProgram_;
    if (!currentProgram_) return;
    // The framebuffer-reading program has uniforms of its own places.
    if (overInput1) updateCachedUniforms(currentProgram_);
    // GL sends uniforms to the program in use, so this must come before setUniforms().
    KivGPUContext::setActiveShaderProgram(currentProgram_);
    bindFramebuffer();
    bindTextures();
    setUniforms();
    computeVertices(drawn);
    enableAttributeArrays();

    if (glBlending_) {
        glEnable(GL_BLEND);
        // Colour is weighted by the source alpha, but alpha itself is added in full so that it
        // forms the union: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. With the colour's factors it
        // would stay at 0.5.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
    }
    if (drawClip_) {
        // Output pixel rows run with the window's y, so the clip is the scissor box as it stands.
        const CGRect box = CGRectIntegral(*drawClip_);
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(box.origin.x), static_cast<GLint>(box.origin.y),
                  static_cast<GLsizei>(box.size.width), static_cast<GLsizei>(box.size.height));
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    KivGPUContext::sharedContext()->countDraw();
    // Scissoring and blending are context state that outlives the draw, so they are switched off
    // again lest they affect the next operation.
    if (drawClip_) glDisable(GL_SCISSOR_TEST);
    if (glBlending_) glDisable(GL_BLEND);
    // Puts the cached locations back to the plain program, since a later ordinary draw does not
    // refresh them.
    if (overInput1) updateCachedUniforms();
    // Records the format just written, which later readers check to decide whether packing is
    // still needed.
    outputStorage_->setHalfPacked(packOutput());
}

void KivOperation2::bindFramebuffer() {
    KivStorage2& output = *outputStorage_;
    KivGPUContext::sharedContext()->bindFramebuffer(output.framebuffer(), output.size(), output.texture());
}

void KivOperation2::bindTextures() {
    // With blending on, the backdrop is what the framebuffer already holds, so input 1 is not
    // bound as a texture.
    KivGPUContext& context = *KivGPUContext::sharedContext();
    // Drawn over in place, input 1 is the framebuffer itself and is not sampled.
    if (inputStorage1_ && !glBlending_ && inputStorage1_ != outputStorage_)
        context.bindTexture(inputStorage1_->texture(), GL_TEXTURE2, filtering1_ > 0 ? filtering1_ : filtering_, GL_CLAMP_TO_EDGE);
    // GL_LINEAR is numerically greater than GL_NEAREST, so between these two the maximum picks
    // linear when either setting asks for it.
    if (auxStorage_)
        context.bindTexture(auxStorage_->texture(), GL_TEXTURE4, std::max(filtering_, auxFiltering_), GL_CLAMP_TO_EDGE);
    if (auxStorage2_)
        context.bindTexture(auxStorage2_->texture(), GL_TEXTURE5, auxFiltering2_ > 0 ? auxFiltering2_ : filtering_,
                            GL_CLAMP_TO_EDGE);
    if (inputStorage2_)
        context.bindTexture(inputStorage2_->texture(), GL_TEXTURE3, filtering2_ > 0 ? filtering2_ : filtering_, GL_CLAMP_TO_EDGE);
    else
        context.bindTexture(outputStorage_->texture(), GL_TEXTURE3, filtering_, GL_CLAMP_TO_EDGE);
}
