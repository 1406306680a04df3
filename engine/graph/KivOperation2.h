#pragma once

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivParameterDictionary.h"
#include "engine/graph/KivParameterValue.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/Color.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivGPUProgram;
class KivNode3;
class KivStorage2;

// What the graph processor does for one tile of an operation.
enum KivProcessingMode : int {
    KivProcessingModeGPU = 0,
    KivProcessingModeCPU = 1,
    KivProcessingModePassInput1 = 2,
    KivProcessingModeCopyInput2 = 3,
    KivProcessingModeClear = 4,
    KivProcessingModeLoad = 5,
    KivProcessingModeMipmap = 6,
};

// Four doubles r, g, b, a; r < 0 marks the colour as unset.
struct KivColorPixel {
    double r = -1.0, g = 0.0, b = 0.0, a = 0.0;

    friend bool operator==(const KivColorPixel&, const KivColorPixel&) = default;
};

// One pixel computation: from up to four input storages (and two auxiliary, a mask
// and a plain storage) into one output storage over a rectangle, either as one GPU
// draw with a shader program or as the subclass's CPU routine. Operations are made
// with createOperation(), configured with named parameters and reused for every tile.
//
// A subclass's init() calls the base's first, declares its uniforms with
// addUniform(), then builds its program with setGPUProgramWithFragmentShader(). Its
// setUniforms() calls the base's first and then sets its own uniforms. Main thread only.
class KivOperation2 : public std::enable_shared_from_this<KivOperation2> {
public:
    using StoragePtr = std::shared_ptr<KivStorage2>;
    using ProgramPtr = std::shared_ptr<KivGPUProgram>;

    virtual ~KivOperation2();
    KivOperation2(const KivOperation2&) = delete;
    KivOperation2& operator=(const KivOperation2&) = delete;

    // A plain operation (no program, no CPU routine); subclasses have their own.
    static std::shared_ptr<KivOperation2> createOperation();

    // A new operation of the same class made with init(), sharing this one's
    // parameters, attributes and uniform list objects, with the same flags, filters,
    // name, inputs 1 to 4, output and program.
    std::shared_ptr<KivOperation2> copy() const;

    // --- Parameters ---------------------------------------------------------
    void setParameter(const KivParameterValue& value, const QString& name);
    // Writes the value unless the operation holds an equal one already.
    void setParameterIfChanged(const KivParameterValue& value, const QString& name);
    // Counts the writes to the parameters (and the writable accesses to them):
    // what was read of them still holds while it stays the same and no other
    // operation shares the dictionary.
    uint64_t parametersRevision() const { return parametersRevision_; }
    KivParameterDictionary& parameters() {
        ++parametersRevision_;
        return *parameters_;
    }
    const KivParameterDictionary& parameters() const { return *parameters_; }
    const std::shared_ptr<KivParameterDictionary>& parametersObject() const { return parameters_; }
    // Null empties the current dictionary; otherwise that very object becomes the dictionary.
    void setParameters(std::shared_ptr<KivParameterDictionary> parameters);
    bool hasParameter(const QString& name) const;
    // The named value, or an empty value (which reads as zero) when absent.
    const KivParameterValue& parameter(const QString& name) const;

    // --- Attributes and uniforms ----------------------------------------------
    void addAttribute(const QString& name);
    int getAttribute(const QString& name) const;
    const QHash<QString, int>& attributes() const { return *attributes_; }
    void setAttributes(std::shared_ptr<QHash<QString, int>> attributes);
    void addUniform(const QString& name);
    bool hasUniform(const QString& name) const;
    const QStringList& uniforms() const { return *uniforms_; }
    void setUniforms(std::shared_ptr<QStringList> uniforms);
    // The sixteen tile-geometry ints, "randomSeed", and "phase" for multi-phase operations.
    void addTextureUniforms();

    // --- Queries ------------------------------------------------------------
    virtual bool hasTwoInputs() const;
    bool isGPUProcessingAvailable() const { return gpuProgram_ != nullptr; }
    static double value(double v, int forMipmapLevel);
    int mipmapLevelOfInputStorage() const;
    int mipmapLevelOfOutputStorage() const;

    // --- Overridable behaviour ----------------------------------------------
    // Document-space area of the output that changes when the given input area changes.
    virtual CGRect destRectFromRect(CGRect rect) const { return rect; }
    // Document-space input area needed for the given output area at a level.
    virtual CGRect sourceRectFromRect(CGRect rect, int inLevel) const;
    // The area the operation computes for the given output area.
    virtual CGRect processingRectFromRect(CGRect rect, int inLevel) const;
    // GPU path when available and allowed (and not forced to the CPU), else the CPU path.
    virtual void process();
    virtual int processingPhases() const { return 1; }
    virtual bool needsOriginalStorageInAllPhases() const { return false; }
    // The pixels of input 1 (its pixel space, that of the output) the phase
    // reads to draw `clip` of its output, over an input of the level; null:
    // any of them. A phase before it then need only draw those.
    virtual std::optional<CGRect> phaseInputClip(int phase, CGRect clip, int inLevel) const {
        (void)phase, (void)clip, (void)inLevel;
        return std::nullopt;
    }
    virtual int edgeMode() const { return KivEdgeModeTransparent; }
    virtual bool needsMaskBuffer() const { return false; }
    virtual bool needsOutputStorageDetails() const { return false; }
    virtual bool needsRGBAInput1() const { return false; }
    virtual bool needsRGBAOutput() const { return false; }
    virtual bool packOutput() const { return false; }
    virtual bool needsPackedInput1() const { return false; }
    virtual bool needsPackedInput2() const { return false; }
    virtual bool forceProcessingWholeOutput() const { return false; }
    virtual bool allowGPUProcessing() const { return true; }
    virtual bool allowCPUProcessing() const { return !isGPUProcessingAvailable(); }
    virtual bool preProcessCPU() { return true; }
    virtual void postProcessCPU() {}
    // Raises KivUnimplementedMethodError ("processCPU: in <class>") unless overridden.
    virtual void processCPU();
    virtual int processingMode() const;
    virtual void processGPU();
    // Sets the four sampler uniforms; subclasses call it first and add their own.
    virtual void setUniforms();
    virtual void bindTextures();
    virtual void bindFramebuffer();
    // Nothing here; the blend-mode bases build their program around a colour formula.
    virtual void setGPUProgramWithBlendingFormula(const QString&) {}

    // --- Program building (from a subclass's init) ----------------------------
    void setGPUProgramWithFragmentShader(const QString& fragmentShader);
    void setGPUProgramWithVertexShader(const QString& vertexShader);
    void setGPUProgramWithVertexShader(const QString& vertexShader, const QString& fragmentShader);
    static QString prepareFragmentShader(const QString& fragmentShader, bool frameStorageReadsAllowed);
    void initializeProgram(const ProgramPtr& program);
    // Caches the uniform locations of the given program (the plain one by default).
    void updateCachedUniforms(const ProgramPtr& program = nullptr);
    static const QString& defaultVertexShader();
    static const QString& defaultFragmentShader();
    // Passes both texture coordinates on, as "textureCoordinate" and "textureCoordinate2".
    static const QString& twoInputVertexShader();

    // --- Uniform setting (inside setUniforms, on currentProgram) ----------------
    void setTextureUniforms();
    void autoSetInputAlphaUniform();
    void autoSetInputAlpha2Uniform();
    void autoSetMaxAlphaUniform();
    void autoSetPatternOpacityUniform();
    void autoSetUniformColorForInputColor();
    void autoSetUniformColorForName(const QString& name);
    void autoSetDitherUniforms();
    void setUniformFloat(float value, const QString& forName);
    void setUniformInt(int value, const QString& forName);
    void setUniformColor(const Color& color, const QString& forName);
    void setUniformPoint(CGPoint point, const QString& forName);
    void setUniformSize(CGSize size, const QString& forName);
    void setInputAlphaUniformFloat(float value);

    // --- CPU helpers ----------------------------------------------------------
    // Runs processCore(k, cores) for k = 0 … cores − 1 concurrently on the worker
    // pool and waits for all; cores < 1 runs processCore(0, -1) on the calling thread.
    void processOnCores(int cores);
    // One core's share of a CPU routine: the rows y with y mod cores == core
    // (cores = -1: every row). Unimplemented in the base.
    virtual void processCore(int core, int cores);
    // Calls body(y) for the rows of [0, height) that belong to the core.
    static void forEachRowOfCore(int core, int cores, int height, const std::function<void(int)>& body);

    // --- Fields -------------------------------------------------------------
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    std::shared_ptr<KivNode3> node() const { return node_.lock(); }
    void setNode(const std::shared_ptr<KivNode3>& node) { node_ = node; }

    const StoragePtr& inputStorage1() const { return inputStorage1_; }
    void setInputStorage1(StoragePtr s) { inputStorage1_ = std::move(s); }
    const StoragePtr& inputStorage2() const { return inputStorage2_; }
    void setInputStorage2(StoragePtr s) { inputStorage2_ = std::move(s); }
    const StoragePtr& inputStorage3() const { return inputStorage3_; }
    void setInputStorage3(StoragePtr s) { inputStorage3_ = std::move(s); }
    const StoragePtr& inputStorage4() const { return inputStorage4_; }
    void setInputStorage4(StoragePtr s) { inputStorage4_ = std::move(s); }
    const StoragePtr& outputStorage() const { return outputStorage_; }
    void setOutputStorage(StoragePtr s) { outputStorage_ = std::move(s); }
    const StoragePtr& auxStorage() const { return auxStorage_; }
    void setAuxStorage(StoragePtr s) { auxStorage_ = std::move(s); }
    const StoragePtr& auxStorage2() const { return auxStorage2_; }
    void setAuxStorage2(StoragePtr s) { auxStorage2_ = std::move(s); }
    const StoragePtr& maskStorage() const { return maskStorage_; }
    void setMaskStorage(StoragePtr s) { maskStorage_ = std::move(s); }
    const StoragePtr& plainStorage() const { return plainStorage_; }
    void setPlainStorage(StoragePtr s) { plainStorage_ = std::move(s); }
    std::vector<StoragePtr>& multiInputStorage1() { return multiInputStorage_[0]; }
    std::vector<StoragePtr>& multiInputStorage2() { return multiInputStorage_[1]; }
    std::vector<StoragePtr>& multiInputStorage3() { return multiInputStorage_[2]; }
    std::vector<StoragePtr>& multiInputStorage4() { return multiInputStorage_[3]; }
    std::vector<StoragePtr>& multiOutputStorage();

    CGRect inputRect() const { return inputRect_; }
    void setInputRect(CGRect rect) { inputRect_ = rect; }
    CGRect outputRect() const { return outputRect_; }
    void setOutputRect(CGRect rect) { outputRect_ = rect; }
    // Four corners (top-left, top-right, bottom-left, bottom-right) in output pixel
    // space used instead of inputRect when set.
    const std::optional<std::array<CGPoint, 4>>& inputPoints() const { return inputPoints_; }
    // Whether there are points at all is part of what the node's answers about the graph depend on.
    void setInputPoints(std::optional<std::array<CGPoint, 4>> points);
    // The pixels of the output a GPU draw may change (output pixel space); the rest
    // of the output keeps its pixels. Null: all of it.
    const std::optional<CGRect>& drawClip() const { return drawClip_; }
    // The pixels of a width × height output the draw may change: [firstX, endX) × [firstY, endY).
    struct PixelSpan {
        int firstX, endX, firstY, endY;
    };
    PixelSpan drawClipPixels(int width, int height) const;
    void setDrawClip(std::optional<CGRect> clip) { drawClip_ = clip; }
    // Within the draw clip, the rectangles (output pixel space) whose pixels
    // alone are asked for; the rest of the clip may be left undefined. Empty:
    // all of the clip. Only the CPU merge loops draw less for them.
    const std::vector<CGRect>& drawClipRows() const { return drawClipRows_; }
    void setDrawClipRows(std::vector<CGRect> rows) { drawClipRows_ = std::move(rows); }

    int filtering() const { return filtering_; }
    void setFiltering(int f) { filtering_ = f; }
    int auxFiltering() const { return auxFiltering_; }
    void setAuxFiltering(int f) { auxFiltering_ = f; }
    int auxFiltering2() const { return auxFiltering2_; }
    void setAuxFiltering2(int f) { auxFiltering2_ = f; }
    int filtering1() const { return filtering1_; }
    void setFiltering1(int f) { filtering1_ = f; }
    int filtering2() const { return filtering2_; }
    void setFiltering2(int f) { filtering2_ = f; }

    bool flushAfterDraw() const { return flushAfterDraw_; }
    void setFlushAfterDraw(bool v) { flushAfterDraw_ = v; }
    bool glBlending() const { return glBlending_; }
    void setGlBlending(bool v) { glBlending_ = v; }
    bool dontProcessPlainInput1() const { return dontProcessPlainInput1_; }
    void setDontProcessPlainInput1(bool v) { dontProcessPlainInput1_ = v; }
    bool dontProcessPlainInput2() const { return dontProcessPlainInput2_; }
    void setDontProcessPlainInput2(bool v) { dontProcessPlainInput2_ = v; }
    bool forceProcessingGPUDiffRect() const { return forceProcessingGPUDiffRect_; }
    void setForceProcessingGPUDiffRect(bool v) { forceProcessingGPUDiffRect_ = v; }
    bool forceCPUProcessing() const { return forceCPUProcessing_; }
    // Whether an operation that has CPU pixel loops for its draw runs them over
    // its storages' RAM pixels instead: on a software renderer unless set.
    bool pixelLoopsOnTheCPU() const;
    void setPixelLoopsOnTheCPU(std::optional<bool> onTheCPU) { pixelLoopsOnTheCPU_ = onTheCPU; }
    // Whether the draw writes its output with CPU loops over RAM pixels, so that
    // a scratch output is best lent as one kept in RAM.
    virtual bool writesOutputOnTheCPU() const { return false; }
    // Where an input's pixels are also kept in RAM, current, in rows of
    // KivStorage2::fixBytesPerRow bytes (a stroke's copies of its tiles): the
    // pixel loops read them there instead of reading the texture back. Null for
    // an input kept nowhere.
    using RAMPixelsLookup = std::function<const uint8_t*(const KivStorage2&)>;
    const RAMPixelsLookup& ramPixelsOfInputs() const { return ramPixelsOfInputs_; }
    void setRAMPixelsOfInputs(RAMPixelsLookup lookup) { ramPixelsOfInputs_ = std::move(lookup); }
    // A merge of a stroke over a layer (input 1) whose loops merge into an
    // output in RAM moves the layer's tile there for good when asked
    // (KivBlendOperation::moveBottomIntoRAM); other operations have nothing to move.
    virtual void setMovesBottomIntoRAM(bool) {}
    // The opacity the programs get as "inputAlpha", and the dither strength
    // they get as "ditherStrength" (none when neither the operation nor a
    // parameter gives one: the program then draws no seed).
    float effectiveInputAlpha() const;
    std::optional<float> effectiveDitherStrength() const;
    void setForceCPUProcessing(bool v) { forceCPUProcessing_ = v; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    KivColorPixel inputColorPixel() const { return inputColorPixel_; }
    void setInputColorPixel(KivColorPixel pixel) { inputColorPixel_ = pixel; }
    float inputAlpha() const { return inputAlpha_; }
    void setInputAlpha(float v) { inputAlpha_ = v; }
    float inputAlpha2() const { return inputAlpha2_; }
    void setInputAlpha2(float v) { inputAlpha2_ = v; }
    float maxAlpha() const { return maxAlpha_; }
    void setMaxAlpha(float v) { maxAlpha_ = v; }
    float ditherStrength() const { return ditherStrength_; }
    void setDitherStrength(float v) { ditherStrength_ = v; }
    float patternOpacity() const { return patternOpacity_; }
    void setPatternOpacity(float v) { patternOpacity_ = v; }

    const ProgramPtr& gpuProgram() const { return gpuProgram_; }
    void setGpuProgram(ProgramPtr p) { gpuProgram_ = std::move(p); }
    const ProgramPtr& gpuProgramWithFrameStorageReads() const { return gpuProgramWithFrameStorageReads_; }
    // Whether the operation can draw straight over its first input, reading the
    // pixel under each fragment from the framebuffer instead of sampling input 1:
    // its framebuffer-reading program samples input 1 nowhere, and it draws the
    // whole output from the pixel beneath alone. Successive such draws go into
    // one target without a texture round trip between them. processGPU does so
    // when the output storage is input 1.
    bool canDrawOverInput1() const;
    void setGpuProgramWithFrameStorageReads(ProgramPtr p) { gpuProgramWithFrameStorageReads_ = std::move(p); }
    const ProgramPtr& currentProgram() const { return currentProgram_; }
    void setCurrentProgram(ProgramPtr p) { currentProgram_ = std::move(p); }

    // The vertices of the last draw: top-left, top-right, bottom-left, bottom-right.
    const std::array<float, 8>& drawVertices() const { return drawVertices_; }
    const std::array<float, 8>& textureVertices() const { return textureVertices_; }
    const std::array<float, 8>& textureVertices2() const { return textureVertices2_; }

protected:
    KivOperation2();
    // Sets the defaults; subclasses call it first, then declare uniforms and build their program.
    virtual void init();
    // A fresh instance of the receiving class, made with init().
    virtual std::shared_ptr<KivOperation2> newOperation() const;
    template <class T>
    static std::shared_ptr<T> makeOperation() {
        std::shared_ptr<T> op(new T());
        static_cast<KivOperation2*>(op.get())->init();
        return op;
    }
    // The class name for diagnostics and failure reasons.
    QString className() const;

    int cachedInputTextureCoordinateAttribute_ = 0;
    int cachedInputTextureCoordinate2Attribute_ = 0;
    int cachedPositionAttribute_ = 0;
    int cachedInputImageTextureUniformIndex_ = -1;
    int cachedInputImageTexture2UniformIndex_ = -1;
    int cachedInputImageTextureAuxUniformIndex_ = -1;
    int cachedInputImageTextureAux2UniformIndex_ = -1;
    int cachedInputAlpha2UniformIndex_ = -1;
    int cachedInputAlphaUniformIndex_ = -1;
    int cachedMaxAlphaUniformIndex_ = -1;
    int cachedPatternOpacityUniformIndex_ = -1;
    int cachedInputColorUniformIndex_ = -1;
    int cachedDitherSeedUniformIndex_ = -1;
    int cachedDitherStrengthUniformIndex_ = -1;

private:
    void computeVertices(CGRect drawnArea);
    void enableAttributeArrays();
    void loadOutputForDrawing();
    void setOutputStorageDetailParameters();

    std::array<float, 8> textureVertices2_{};
    std::array<float, 8> textureVertices_{};
    std::array<float, 8> drawVertices_{};
    bool flushAfterDraw_ = false;
    bool glBlending_ = false;
    bool dontProcessPlainInput1_ = true;
    bool dontProcessPlainInput2_ = true;
    bool forceProcessingGPUDiffRect_ = false;
    bool forceCPUProcessing_ = false;
    std::optional<bool> pixelLoopsOnTheCPU_;
    RAMPixelsLookup ramPixelsOfInputs_;
    int tag_ = 0;
    int filtering_ = 0;
    int auxFiltering_ = 0;
    int auxFiltering2_ = -1;
    int filtering1_ = -1;
    int filtering2_ = -1;
    float inputAlpha_ = -1.0f;
    float inputAlpha2_ = -2.0f;
    float maxAlpha_ = -1.0f;
    float ditherStrength_ = -1.0f;
    float patternOpacity_ = 0.0f;
    QString name_;
    std::weak_ptr<KivNode3> node_;
    StoragePtr inputStorage1_, inputStorage2_, inputStorage3_, inputStorage4_;
    StoragePtr outputStorage_, auxStorage_, auxStorage2_, maskStorage_, plainStorage_;
    std::array<std::vector<StoragePtr>, 4> multiInputStorage_;
    std::optional<std::vector<StoragePtr>> multiOutputStorage_;
    std::shared_ptr<QHash<QString, int>> attributes_;
    std::shared_ptr<QStringList> uniforms_;
    std::optional<std::array<CGPoint, 4>> inputPoints_;
    std::optional<CGRect> drawClip_;
    std::vector<CGRect> drawClipRows_;
    std::shared_ptr<KivParameterDictionary> parameters_;
    uint64_t parametersRevision_ = 0;
    ProgramPtr gpuProgram_;
    ProgramPtr gpuProgramWithFrameStorageReads_;
    bool frameStorageProgramSamplesInput1_ = true;
    ProgramPtr currentProgram_;
    CGRect inputRect_ = CGRectZero;
    CGRect outputRect_ = CGRectZero;
    KivColorPixel inputColorPixel_;
};

// The boilerplate every operation class shares: its createOperation() and the
// fresh instance copy() needs. A class derives from KivOperationClass<Itself>
// (or KivOperationClass<Itself, ItsBase> below another operation class).
template <class Derived, class Base = KivOperation2>
class KivOperationClass : public Base {
public:
    static std::shared_ptr<Derived> createOperation() { return KivOperation2::makeOperation<Derived>(); }

protected:
    KivOperationClass() = default;
    std::shared_ptr<KivOperation2> newOperation() const override { return createOperation(); }
    friend class KivOperation2;
};
