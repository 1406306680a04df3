/*
 * Draws with small GPU operations into tiny storages and compares the resulting geometry or pixels
 * with values worked out by hand. Each drawing test prepares storages, hands them with an
 * operation to the fixture's helper, which binds everything and processes once, and then reads the
 * output back. Probe operations defined here bring their own fragment shader and write the
 * quantity under test into colour channels, so an ordinary pixel read can check it. GPU programs
 * may be shared between operations, so uniform values can outlive a draw and the order of two
 * draws can matter.
 */
#include "GraphTestSupport.h"

#include "engine/graph/KivCopyInput2Operation.h"
#include "engine/graph/KivFillOperation.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivMaskOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivRedMaskMonoOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivGPUProgram.h"
#include "engine/storage/KivPixelFormat.h"

namespace {

class OperationGPU : public GraphTest {
protected:
    static CGRect whole(const KivStorage2& s) { return CGRectMake(0, 0, s.size().width, s.size().height); }

    // Both inputs are assigned even when null, so an operation that is run twice keeps no input
    // from its earlier run. The input rect defaults to the whole of the output, not of input 1,
    // and the output rect is the whole output in every run.
    static void run(KivOperation2& op, std::shared_ptr<KivStorage2> in1, std::shared_ptr<KivStorage2> in2,
                    std::shared_ptr<KivStorage2> out, std::optional<CGRect> inputRect = std::nullopt) {
        op.setInputStorage1(in1);
        op.setInputStorage2(in2);
        op.setOutputStorage(out);
        op.setInputRect(inputRect.value_or(whole(*out)));
        op.setOutputRect(whole(*out));
        op.process();
    }
};

// A missing alpha leaves the parameter out of the dictionary altogether, which is a different case
// from setting 1.0: the operation then has to supply its own default.
std::shared_ptr<KivFillOperation> fill(const Color& color, std::optional<double> alpha) {
    auto op = KivFillOperation::createOperation();
    op->setParameter(color, KivParameterKey::inputColor);
    if (alpha) op->setParameter(*alpha, KivParameterKey::inputAlpha);
    return op;
}

TEST_F(OperationGPU, AnInputRectOverTheLeftHalfDrawsTheLeftHalfOnly) {
    auto out = clearStorage(4, 2, KivPixelFormat::RGBA8);
    auto op = fill(Color::colorWithRed(1, 0, 0, 1), 1.0);
    // The input rect covers 2 of 4 columns, so the quad's right edge lies at 2 / 4 × 2 − 1 = 0 in
    // clip space while the left edge stays at −1. Full height keeps y from −1 to 1.
    run(*op, out, nullptr, out, CGRectMake(0, 0, 2, 2));
    const std::array<float, 8> draw = {-1, -1, 0, -1, -1, 1, 0, 1};
    EXPECT_EQ(op->drawVertices(), draw);
    // The second set of texture coordinates spans the drawn part, not the output: its right edge
    // reads 1.0 although the quad ends half way across.
    EXPECT_NEAR(op->textureVertices2()[0], 0.0f, 1e-6f);
    EXPECT_NEAR(op->textureVertices2()[2], 1.0f, 1e-6f);
    // Two red pixels, then two still clear. Both rows are alike, so the comparison does not depend
    // on which row is read back first.
    const std::vector<uint8_t> row = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> expected = row;
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(pixelsOf(*out), expected);
}

TEST_F(OperationGPU, ATileAtTheDocumentEdgeIsTrimmedToItsVisiblePart) {
    auto out = clearStorage(8, 1, KivPixelFormat::RGBA8);
    // A quarter of the 8 pixel width is visible, which is 2 pixels. The right edge of the quad
    // therefore moves to 0.25 × 2 − 1 = −0.5.
    out->setTextureCoords(CGRectMake(0, 0, 0.25, 1));
    auto in1 = storageWithPixels(8, 1, KivPixelFormat::RGBA8, std::vector<uint8_t>(32, 255), true);
    auto mask = storageWithPixels(8, 1, KivPixelFormat::RGBA8, std::vector<uint8_t>(32, 255), true);
    auto op = KivMaskOperation::createOperation();
    run(*op, in1, mask, out);
    EXPECT_FLOAT_EQ(op->drawVertices()[2], -0.5f);
    // The mask coordinates shrink by the same quarter as the quad. If they still ran to 1, the
    // whole mask would be squeezed into the two visible pixels.
    EXPECT_NEAR(op->textureVertices2()[2], 0.25f, 1e-6f);
    const std::vector<uint8_t> pixels = pixelsOf(*out);
    // Index x × 4 + 3 is the alpha of pixel x. Pixel 1 is the last one inside the trimmed quad and
    // pixel 2 the first one outside, which keeps its cleared value.
    EXPECT_EQ(pixels[1 * 4 + 3], 255);
    EXPECT_EQ(pixels[2 * 4 + 3], 0);
}

TEST_F(OperationGPU, AnAuxiliaryOutputIsTrimmedOnlyWhenItAsksForIt) {
    auto aux = KivStorageManager::sharedInstance().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(8, 1), true);
    ASSERT_TRUE(aux && aux->isAux());
    aux->setTextureCoords(CGRectMake(0, 0, 0.25, 1));
    auto op = fill(Color::whiteColor(), 1.0);
    run(*op, aux, nullptr, aux);
    // The storage has the same quarter-width texture coordinates as in the trimming test above,
    // yet the quad still reaches the right edge at 1.0.
    EXPECT_FLOAT_EQ(op->drawVertices()[2], 1.0f);
    // Only this flag changes between the two runs. Operation and storage are reused, so the
    // vertices must be worked out anew in each run.
    aux->setForceGPUOperationTextureTrim(true);
    run(*op, aux, nullptr, aux);
    EXPECT_FLOAT_EQ(op->drawVertices()[2], -0.5f);
}

TEST_F(OperationGPU, AnUnsetOpacityDoesNotInheritTheLastValueOfASharedProgram) {
    auto first = clearStorage(2, 2, KivPixelFormat::RGBA8);
    auto second = clearStorage(2, 2, KivPixelFormat::RGBA8);
    auto translucent = fill(Color::colorWithRed(0, 0, 1, 1), 0.3);
    auto unset = fill(Color::colorWithRed(0, 0, 1, 1), std::nullopt);
    // The case depends on both operations using one program object, because uniform values stay in
    // a GL program from draw to draw. With two programs the second draw could not pick up the 0.3.
    ASSERT_EQ(translucent->gpuProgram(), unset->gpuProgram());
    // The translucent draw has to come first, so that 0.3 is the value left in the program when
    // the operation without an alpha draws.
    run(*translucent, first, nullptr, first);
    run(*unset, second, nullptr, second);
    // 0.3 × 255 is 76.5, hence 77 with a tolerance of one level. The unset alpha must draw as 1.0
    // and give exactly 255.
    EXPECT_NEAR(pixelsOf(*first)[3], 77, 1);
    EXPECT_EQ(pixelsOf(*second)[3], 255);
}

TEST_F(OperationGPU, BlendingDrawsSourceOverTheOutputsRealContent) {
    // A plain red buffer that has never been on the GPU: the blended draw must
    // composite over red, not over whatever a new texture holds.
    auto out = KivStorage2::initWithSize(CGSizeMake(2, 2), Color::colorWithRed(1, 0, 0, 1), KivPixelFormat::RGBA8);
    auto op = fill(Color::colorWithRed(0, 0, 1, 1), 0.5);
    op->setGlBlending(true);
    run(*op, nullptr, nullptr, out);
    // Half blue over opaque red gives 0.5 × 255 = 127.5 in each of the two channels, which may
    // round either way. Alpha is 0.5 + 1 × 0.5 = 1.
    EXPECT_TRUE(pixelsNear(pixelsOf(*out), {127, 0, 128, 255, 127, 0, 128, 255, 127, 0, 128, 255, 127, 0, 128, 255}));

    // Alpha accumulates as a + b (1 − a).
    auto translucent = KivStorage2::initWithSize(CGSizeMake(1, 1), Color::colorWithRed(1, 0, 0, 0.5), KivPixelFormat::RGBA8);
    run(*op, nullptr, nullptr, translucent);
    // Alpha is 0.5 + 0.5 × 0.5 = 0.75, or 191. Red is again 1 × 0.5: the colour is mixed by the
    // source alpha alone, and the output's own alpha of 0.5 does not reduce it.
    EXPECT_TRUE(pixelsNear(pixelsOf(*translucent), {127, 0, 128, 191}));
}

TEST_F(OperationGPU, WithoutASecondInputUnitThreeCarriesTheOutputItself) {
    auto out = clearStorage(2, 2, KivPixelFormat::RGBA8);
    auto op = fill(Color::whiteColor(), 1.0);
    run(*op, nullptr, nullptr, out);
    GLint unit = 0, bound = 0;
    // GL reports the 2D binding of the active unit only, so unit 3 is made active for the query
    // and the previous unit is put back afterwards. The value read here is already an enum such as
    // GL_TEXTURE0 + n and can be passed straight back.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(static_cast<GLenum>(unit));
    EXPECT_EQ(static_cast<GLuint>(bound), out->texture());
}

TEST_F(OperationGPU, ACopyKeepsTheConfigurationAndTheProgram) {
    auto op = KivMaskOperation::createOperation();
    op->setGlBlending(true);
    op->setFiltering(GL_LINEAR);
    op->setDontProcessPlainInput2(true);
    op->setName(QStringLiteral("Layer Mask"));
    auto in = clearStorage(2, 2, KivPixelFormat::RGBA8);
    op->setInputStorage1(in);
    auto copy = op->copy();
    // The copy must keep the concrete class, or its overridden behaviour would be lost along with
    // the type.
    EXPECT_NE(dynamic_cast<KivMaskOperation*>(copy.get()), nullptr);
    EXPECT_TRUE(copy->glBlending());
    EXPECT_EQ(copy->filtering(), GL_LINEAR);
    EXPECT_TRUE(copy->dontProcessPlainInput2());
    EXPECT_EQ(copy->name(), QStringLiteral("Layer Mask"));
    EXPECT_EQ(copy->inputStorage1(), in);
    EXPECT_EQ(copy->gpuProgram(), op->gpuProgram());
    // Addresses are compared here, not contents: original and copy use one uniform table, so a
    // change to that table shows in both.
    EXPECT_EQ(&copy->uniforms(), &op->uniforms());
}

// --- Uniform defaults -------------------------------------------------------------------

class UniformProbeOperation : public KivOperationClass<UniformProbeOperation> {
protected:
    void init() override {
        KivOperation2::init();
        addUniform(KivParameterKey::ditherSeed);
        addUniform(KivParameterKey::ditherStrength);
        addUniform(KivParameterKey::inputAlpha2);
        // Each channel carries one uniform: red the seed, green the strength, and blue turns to 1
        // only if the second alpha is exactly −2.0, its marker for a value that was not set. Small
        // whole numbers are exact in floating point, so the equality test holds.
        setGPUProgramWithFragmentShader(QStringLiteral(R"(
precision highp float;
uniform float ditherSeed;
uniform float ditherStrength;
uniform float inputAlpha2;
void main() {
    gl_FragColor = vec4(ditherSeed, ditherStrength, inputAlpha2 == -2.0 ? 1.0 : 0.0, 1.0);
}
)"));
    }
    // The base class sets its uniforms first. The two calls after it supply the dither and second
    // alpha values, for which this operation has been given no parameters at first.
    void setUniforms() override {
        KivOperation2::setUniforms();
        autoSetDitherUniforms();
        autoSetInputAlpha2Uniform();
    }
};

TEST_F(OperationGPU, DitherIsOffAndTheSecondAlphaIsItsMarkerUnlessSet) {
    auto out = clearStorage(1, 1, KivPixelFormat::RGBA8);
    auto op = UniformProbeOperation::createOperation();
    run(*op, nullptr, nullptr, out);
    EXPECT_EQ(pixelsOf(*out), (std::vector<uint8_t>{0, 0, 255, 255}));
    // The same operation draws again with a strength of 0.5, so green becomes 0.5 × 255 = 127.5,
    // written as 128. This shows that the zero of the first draw was a default and not a uniform
    // stuck at 0.
    op->setDitherStrength(0.5f);
    run(*op, nullptr, nullptr, out);
    EXPECT_EQ(pixelsOf(*out)[1], 128);
}

// --- Tile geometry -------------------------------------------------------------------------

// Writes the document location of each fragment, relative to (512, 0), divided by 8.
class DocumentLocationOperation : public KivOperationClass<DocumentLocationOperation> {
public:
    // Asks for the output's tile geometry. After the draw the test finds the tile origin and
    // texture width among this operation's parameters.
    bool needsOutputStorageDetails() const override { return true; }

protected:
    void init() override {
        KivOperation2::init();
        addTextureUniforms();
        // Both axes are divided by 8, so green stays small for a tile only 2 units high. Blue
        // calls the random function and is 1 as long as its result is not negative, which also
        // makes the shader depend on that function being present.
        setGPUProgramWithFragmentShader(QStringLiteral(R"(
_IOS_VERSION_precision highp float;_IOS_VERSION_
_FILTER_LOCATIONS_FUNCTIONS_
void main() {
    highp vec2 d = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    gl_FragColor = vec4((d - vec2(512.0, 0.0)) / 8.0, filRandomFloat() >= 0.0 ? 1.0 : 0.0, 1.0);
}
)"));
    }
    void setUniforms() override {
        KivOperation2::setUniforms();
        setTextureUniforms();
    }
};

TEST_F(OperationGPU, TheTileGeometryReachesTheFilterLocationFunctions) {
    auto out = clearStorage(4, 1, KivPixelFormat::RGBA8);
    // The 4 × 1 pixel storage stands for an 8 × 2 area of the document, so one pixel covers two
    // units along each axis.
    out->setUntrimmedRectInDocumentSpace(CGRectMake(512, 0, 8, 2));
    auto op = DocumentLocationOperation::createOperation();
    // The shader is assembled from template markers, so a failed build stops the test here and
    // prints the shader log instead of ending in a puzzling pixel mismatch.
    ASSERT_TRUE(op->gpuProgram()->initialized()) << op->gpuProgram()->fragmentShaderLog().toStdString();
    // The first fragment centre lies at document x 513 and y 1, so red and green are both 1 / 8 ×
    // 255 ≈ 32. The last lies at x 519, and 7 / 8 gives 223.
    run(*op, nullptr, nullptr, out);
    EXPECT_EQ(op->parameter(KivParameterKey::tileOriginXDocSpace).intValue(), 512);
    EXPECT_EQ(op->parameter(KivParameterKey::textureWidth).intValue(), 4);
    // Fragment x + 0.5 lies at document x 512 + 2 (x + 0.5).
    EXPECT_TRUE(pixelsNear(pixelsOf(*out), {32, 32, 255, 255, 96, 32, 255, 255, 159, 32, 255, 255, 223, 32, 255, 255}));
}

// --- Half packing -------------------------------------------------------------------------

// Writes halfPack(v) for v = 0 … 1 spread over the pixels of a 1024 × 8 output.
class PackRampOperation : public KivOperationClass<PackRampOperation> {
public:
    // Declares that the shader's output is packed. The storage drawn into reports halfPacked()
    // afterwards.
    bool packOutput() const override { return true; }

protected:
    void init() override {
        KivOperation2::init();
        // The output has 1024 × 8 = 8192 pixels, so the index divided by 8191 runs from 0 to 1
        // with both ends included. Green runs the other way, so a mix-up of channels would show.
        setGPUProgramWithFragmentShader(QStringLiteral(R"(
_IOS_VERSION_precision highp float;_IOS_VERSION_
_HALFPACK_FUNCTIONS_
void main() {
    highp float v = (floor(gl_FragCoord.y) * 1024.0 + floor(gl_FragCoord.x)) / 8191.0;
    gl_FragColor = halfPack(vec4(v, 1.0 - v, v, v));
}
)"));
    }
};

// Reads the packed ramp back and writes 0.5 + (halfUnpack(h) − v) × 4000.
class UnpackErrorOperation : public KivOperationClass<UnpackErrorOperation> {
protected:
    void init() override {
        KivOperation2::init();
        // The expected v is computed again from the fragment position, so this formula and the one
        // in the packing shader must stay the same, and both storages must have the same size. The
        // offset of 0.5 leaves room for errors of either sign.
        setGPUProgramWithFragmentShader(QStringLiteral(R"(
_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
_HALFPACK_FUNCTIONS_
void main() {
    highp float v = (floor(gl_FragCoord.y) * 1024.0 + floor(gl_FragCoord.x)) / 8191.0;
    highp vec4 u = halfUnpack(texture2D(inputImageTexture, textureCoordinate));
    gl_FragColor = vec4(0.5) + (u - vec4(v, 1.0 - v, v, v)) * 4000.0;
}
)"));
    }
};

TEST_F(OperationGPU, HalfUnpackOfHalfPackIsWithinOneStepOfTheEncoding) {
    auto packed = clearStorage(1024, 8, KivPixelFormat::RGBAHalf);
    auto ramp = PackRampOperation::createOperation();
    run(*ramp, nullptr, nullptr, packed);
    EXPECT_TRUE(packed->halfPacked());
    auto errors = clearStorage(1024, 8, KivPixelFormat::RGBA8);
    auto check = UnpackErrorOperation::createOperation();
    // The packed storage is now input 1, read at one texel per output pixel, so that each fragment
    // is compared with its own ramp value.
    run(*check, packed, nullptr, errors);
    // One step is 1 / 30719; times 4000 that is 0.13, or 33 levels of 255.
    const std::vector<uint8_t> pixels = pixelsOf(*errors);
    int worst = 0;
    // No error is written as 0.5 × 255, about 128. The limit of 34 is one step of 33 levels plus
    // one for rounding, and an error large enough to saturate the channel lands near 0 or 255 and
    // fails too.
    for (uint8_t p : pixels) worst = std::max(worst, std::abs(int(p) - 128));
    EXPECT_LE(worst, 34);
}

TEST_F(OperationGPU, HalfPackOfAHalfIsJustAboveTheSmallestNormalHalf) {
    auto packed = clearStorage(2, 2, KivPixelFormat::RGBAHalf);
    fillAndPackWithColor(*packed, Color::colorWithRed(0.5, 0.5, 0.5, 0.5));
    EXPECT_TRUE(packed->halfPacked());
    // 0x0400 is the smallest normal half, 2 to the power −14, and 0x0401 is the next value up.
    // Anything lower would be subnormal.
    for (uint16_t h : halvesOf(*packed)) {
        EXPECT_GE(h, 0x0400);
        EXPECT_LE(h, 0x0401);
    }
}

// --- Framebuffer reads -----------------------------------------------------------------------

struct FetchCase {
    // Becomes part of the generated test name, so it must be unique in the list and consist of
    // letters, digits or underscores.
    const char* name;
    // A factory and not a finished operation, because the parameter list is built before the
    // fixture is set up, and because the test needs two separate operations.
    std::function<std::shared_ptr<KivOperation2>()> make;
};

class FramebufferFetchVariants : public OperationGPU, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(FramebufferFetchVariants, BothVariantsDrawTheSamePixels) {
    ASSERT_TRUE(KivGPUContext::deviceSupportsFramebufferReads());
    // The four pixels combine different alphas, zero among them, with mask values from 0 to 255,
    // so full, partial and no masking are all drawn.
    const std::vector<uint8_t> content = {255, 0, 0, 255, 0, 128, 255, 128, 10, 20, 30, 0, 40, 50, 60, 200};
    const std::vector<uint8_t> mask = {0, 128, 255, 64};

    auto plainOp = GetParam().make();
    ASSERT_TRUE(plainOp->gpuProgramWithFrameStorageReads());
    auto plainOut = clearStorage(4, 1, KivPixelFormat::RGBA8);
    run(*plainOp, storageWithPixels(4, 1, KivPixelFormat::RGBA8, content, true), storageWithPixels(4, 1, KivPixelFormat::OneComponent8, mask, true), plainOut);

    // The framebuffer-read variant finds input 1 in the output itself.
    auto fetchOp = GetParam().make();
    // The program is exchanged first and the cached uniforms are refreshed after it, since uniform
    // locations belong to one particular program.
    fetchOp->setGpuProgram(fetchOp->gpuProgramWithFrameStorageReads());
    fetchOp->updateCachedUniforms();
    // This output starts with the content of input 1, while the plain variant starts from a clear
    // one.
    auto fetchOut = storageWithPixels(4, 1, KivPixelFormat::RGBA8, content, true);
    run(*fetchOp, storageWithPixels(4, 1, KivPixelFormat::RGBA8, content, true), storageWithPixels(4, 1, KivPixelFormat::OneComponent8, mask, true), fetchOut);

    // No tolerance is allowed between the variants. The second check rules out agreement that
    // comes from neither variant changing the content.
    EXPECT_EQ(pixelsOf(*fetchOut), pixelsOf(*plainOut));
    EXPECT_NE(pixelsOf(*plainOut), content);
}

// Each factory converts to the base pointer, so that operations of different classes fit one
// function type. The last argument turns the case name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Operations, FramebufferFetchVariants,
    ::testing::Values(FetchCase{"MaskMono", [] { return std::shared_ptr<KivOperation2>(KivMaskMonoOperation::createOperation()); }},
                      FetchCase{"MaskMonoInverted",
                                [] { return std::shared_ptr<KivOperation2>(KivMaskMonoInvertedOperation::createOperation()); }},
                      FetchCase{"RedMaskMono", [] { return std::shared_ptr<KivOperation2>(KivRedMaskMonoOperation::createOperation()); }},
                      FetchCase{"CopyInput2LockAlpha",
                                [] {
                                    // Lock alpha is set inside the factory, so the plain and the
                                    // framebuffer-read operation both get it.
                                    auto op = KivCopyInput2Operation::createOperation();
                                    op->setParameter(true, KivParameterKey::lockAlpha);
                                    return std::shared_ptr<KivOperation2>(op);
                                }}),
    [](const ::testing::TestParamInfo<FetchCase>& info) { return std::string(info.param.name); });

}  // namespace
