/*
 * Runs the small pixel operations of the graph on tiny storages and compares the bytes they write,
 * or the processing mode they choose, with written-out values. A table drives the first suite: a
 * factory makes the operation, the fixture fills the inputs, sets storages and rectangles, calls
 * process and reads the output back, once from texture inputs and once from RAM inputs. Later
 * tests ask for the mode before any drawing, follow half-packed bytes through copies, and run the
 * CPU colouring loops on different numbers of cores. Storages and rectangles have to be in place
 * before process is called.
 */
#include "GraphTestSupport.h"

#include "engine/graph/KivClearOperation.h"
#include "engine/graph/KivConvertOne8ToRGBAOperation.h"
#include "engine/graph/KivConvertRGBAToOne8Operation.h"
#include "engine/graph/KivCopyAndDemultiplyOperation.h"
#include "engine/graph/KivCopyAndPremultiplyOperation.h"
#include "engine/graph/KivCopyInput2Operation.h"
#include "engine/graph/KivCopyOperation.h"
#include "engine/graph/KivCopyPackOperation.h"
#include "engine/graph/KivFillOperation.h"
#include "engine/graph/KivHardEdgeMonoOperation.h"
#include "engine/graph/KivInvertMonoOperation.h"
#include "engine/graph/KivInvertOperation.h"
#include "engine/graph/KivLoadBufferOperation.h"
#include "engine/graph/KivMakeOpaqueOperation.h"
#include "engine/graph/KivMaskInvertedOperation.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivMaskOperation.h"
#include "engine/graph/KivMaskSwappedOperation.h"
#include "engine/graph/KivMaskTopOperation.h"
#include "engine/graph/KivMonoToColorOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivRedMaskMonoOperation.h"
#include "engine/storage/KivPixelFormat.h"

#include <functional>

namespace {

using Pixels = std::vector<uint8_t>;

// Three RGBA pixels: opaque red, half-transparent azure, transparent with colour.
const Pixels kColours = {255, 0, 0, 255, 0, 128, 255, 128, 10, 20, 30, 0};
// The same three as an RGBA mask (alphas 255, 128, 0) and as a one-channel mask.
const Pixels kAlphaMask = {9, 9, 9, 255, 50, 60, 70, 128, 1, 2, 3, 0};
// The values run in the opposite order to the alphas of kAlphaMask, so MaskMono with this mask
// expects the same bytes as MaskInverted with kAlphaMask.
const Pixels kMono = {0, 128, 255};

// One row of the table. The pixel lists hold three pixels in the layout of their format, which
// makes twelve bytes for RGBA8 and three for OneComponent8; an input that is left out has an empty
// list.
struct OperationCase {
    const char* name;
    // A factory rather than an operation, so that the texture run and the RAM run of a row start
    // from separate operations with the same parameters.
    std::function<std::shared_ptr<KivOperation2>()> make;
    int64_t input1Format;  // 0: no input
    Pixels input1;
    int64_t input2Format;
    Pixels input2;
    int64_t outputFormat;
    Pixels expected;
};

// Builds the factory for Op. The operation is created and configured when the returned function is
// called, not here, and configure is captured by value because the lambda outlives this call.
template <class Op>
std::function<std::shared_ptr<KivOperation2>()> make(std::function<void(KivOperation2&)> configure = {}) {
    return [configure] {
        std::shared_ptr<KivOperation2> op = Op::createOperation();
        // Rows such as Copy pass no configure, and calling an empty std::function would throw.
        if (configure) configure(*op);
        return op;
    };
}

class BasicOperations : public GraphTest, public ::testing::WithParamInterface<OperationCase> {
protected:
    // Runs the case with its inputs in the texture form (gpu) or in the RAM form.
    Pixels runCase(bool gpuInputs) {
        const OperationCase& c = GetParam();
        auto op = c.make();
        std::shared_ptr<KivStorage2> in1, in2;
        if (c.input1Format) in1 = storageWithPixels(3, 1, c.input1Format, c.input1, gpuInputs);
        if (c.input2Format) in2 = storageWithPixels(3, 1, c.input2Format, c.input2, gpuInputs);
        auto out = clearStorage(3, 1, c.outputFormat);
        // Fill has no first input; the output then stands in for it, so input 1 is never null in
        // this suite. Input 2 stays null for the rows without one.
        op->setInputStorage1(in1 ? in1 : out);
        op->setInputStorage2(in2);
        op->setOutputStorage(out);
        // Both rectangles cover the whole storage, so pixels map one to one and no scaling enters
        // the expected values.
        op->setInputRect(CGRectMake(0, 0, 3, 1));
        op->setOutputRect(CGRectMake(0, 0, 3, 1));
        op->process();
        return pixelsOf(*out);
    }
};

// The texture run is held to the written values within the tolerance of pixelsNear, while the RAM
// run has to repeat the texture run byte for byte: where the inputs live must not change the
// picture.
TEST_P(BasicOperations, GPUAndRAMInputsGiveTheExpectedPixels) {
    const Pixels fromGPU = runCase(true);
    const Pixels fromRAM = runCase(false);
    EXPECT_TRUE(pixelsNear(fromGPU, GetParam().expected));
    EXPECT_EQ(fromGPU, fromRAM);
}

const Color kWhite = Color::whiteColor();

// Premultiply turns the azure's green into 128 * 128 / 255 = 64, and Demultiply divides 255 by 128
// / 255 and stops at 255. Mask multiplies the alphas and keeps the colour, 128 * 128 / 255 = 64;
// the inverted form gives 128 * 127 / 255 = 63.75, again 64. MaskSwapped takes its colours from
// input 2, and MaskTop leaves the azure at alpha 128 where a product would give 64. Mask keeps the
// colour 10, 20, 30 of the transparent pixel, while Premultiply, Demultiply and RedMaskMono set it
// to zero.
INSTANTIATE_TEST_SUITE_P(
    Table, BasicOperations,
    ::testing::Values(
        OperationCase{"Copy", make<KivCopyOperation>(), KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::RGBA8, kColours},
        OperationCase{"Passthrough", make<KivPassthroughOperation>([](KivOperation2& op) {
                          // The opacity scales the alpha alone: 255 becomes 127.5, rounded to 128,
                          // and 128 becomes 64, with the colours unchanged.
                          op.setParameter(0.5, KivParameterKey::inputAlpha);
                      }),
                      KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::RGBA8, {255, 0, 0, 128, 0, 128, 255, 64, 10, 20, 30, 0}},
        OperationCase{"Premultiply", make<KivCopyAndPremultiplyOperation>(), KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::RGBA8,
                      {255, 0, 0, 255, 0, 64, 128, 128, 0, 0, 0, 0}},
        OperationCase{"Demultiply", make<KivCopyAndDemultiplyOperation>(), KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::RGBA8,
                      {255, 0, 0, 255, 0, 255, 255, 128, 0, 0, 0, 0}},
        OperationCase{"ConvertOne8ToRGBA", make<KivConvertOne8ToRGBAOperation>(), KivPixelFormat::OneComponent8, kMono, 0, {}, KivPixelFormat::RGBA8,
                      {0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 255}},
        OperationCase{"ConvertRGBAToOne8", make<KivConvertRGBAToOne8Operation>(), KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::OneComponent8,
                      {255, 128, 0}},
        OperationCase{"Invert", make<KivInvertOperation>(), KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::RGBA8,
                      {0, 255, 255, 255, 255, 127, 0, 128, 245, 235, 225, 0}},
        OperationCase{"InvertMono", make<KivInvertMonoOperation>(), KivPixelFormat::OneComponent8, kMono, 0, {}, KivPixelFormat::OneComponent8, {255, 127, 0}},
        OperationCase{"HardEdgeMono", make<KivHardEdgeMonoOperation>(), KivPixelFormat::OneComponent8, kMono, 0, {}, KivPixelFormat::OneComponent8, {0, 255, 255}},
        OperationCase{"MakeOpaque", make<KivMakeOpaqueOperation>([](KivOperation2& op) {
                          // The colour shows through by what the alpha leaves free. For the azure
                          // that is 127 / 255 of white: red 0 + 127 = 127, green 64 + 127 = 191,
                          // blue 255. The transparent pixel turns fully white, and the resulting
                          // alpha is 255 throughout.
                          op.setParameter(kWhite, KivParameterKey::inputColor);
                      }),
                      KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::RGBA8, {255, 0, 0, 255, 127, 191, 255, 255, 255, 255, 255, 255}},
        OperationCase{"Fill", make<KivFillOperation>([](KivOperation2& op) {
                          // The colour is written without being multiplied by the opacity: blue
                          // stays 255 while the alpha becomes 0.5 * 255, rounded to 128.
                          op.setParameter(Color::colorWithRed(0, 0, 1, 1), KivParameterKey::inputColor);
                          op.setParameter(0.5, KivParameterKey::inputAlpha);
                      }),
                      0, {}, 0, {}, KivPixelFormat::RGBA8, {0, 0, 255, 128, 0, 0, 255, 128, 0, 0, 255, 128}},
        OperationCase{"Clear", make<KivClearOperation>(), KivPixelFormat::RGBA8, kColours, 0, {}, KivPixelFormat::RGBA8, Pixels(12, 0)},
        OperationCase{"Mask", make<KivMaskOperation>(), KivPixelFormat::RGBA8, kColours, KivPixelFormat::RGBA8, kAlphaMask, KivPixelFormat::RGBA8,
                      {255, 0, 0, 255, 0, 128, 255, 64, 10, 20, 30, 0}},
        OperationCase{"MaskInverted", make<KivMaskInvertedOperation>(), KivPixelFormat::RGBA8, kColours, KivPixelFormat::RGBA8, kAlphaMask, KivPixelFormat::RGBA8,
                      {255, 0, 0, 0, 0, 128, 255, 64, 10, 20, 30, 0}},
        OperationCase{"MaskSwapped", make<KivMaskSwappedOperation>(), KivPixelFormat::RGBA8, kColours, KivPixelFormat::RGBA8, kAlphaMask, KivPixelFormat::RGBA8,
                      {9, 9, 9, 255, 50, 60, 70, 64, 1, 2, 3, 0}},
        OperationCase{"MaskTop", make<KivMaskTopOperation>(), KivPixelFormat::RGBA8, kColours, KivPixelFormat::RGBA8, kAlphaMask, KivPixelFormat::RGBA8,
                      {255, 0, 0, 255, 0, 128, 255, 128, 10, 20, 30, 0}},
        OperationCase{"MaskMono", make<KivMaskMonoOperation>(), KivPixelFormat::RGBA8, kColours, KivPixelFormat::OneComponent8, kMono, KivPixelFormat::RGBA8,
                      {255, 0, 0, 0, 0, 128, 255, 64, 10, 20, 30, 0}},
        OperationCase{"MaskMonoInverted", make<KivMaskMonoInvertedOperation>(), KivPixelFormat::RGBA8, kColours, KivPixelFormat::OneComponent8, kMono, KivPixelFormat::RGBA8,
                      {255, 0, 0, 255, 0, 128, 255, 64, 10, 20, 30, 0}},
        OperationCase{"RedMaskMono", make<KivRedMaskMonoOperation>(), KivPixelFormat::RGBA8, kColours, KivPixelFormat::OneComponent8, kMono, KivPixelFormat::RGBA8,
                      {237, 18, 18, 255, 118, 75, 137, 172, 0, 0, 0, 0}},
        OperationCase{"CopyInput2LockAlpha", make<KivCopyInput2Operation>([](KivOperation2& op) {
                          // Both inputs have the alphas 255, 128 and 0, so with the alpha locked
                          // the result is still input 2 as it stands.
                          op.setParameter(true, KivParameterKey::lockAlpha);
                      }),
                      KivPixelFormat::RGBA8, kColours, KivPixelFormat::RGBA8, kAlphaMask, KivPixelFormat::RGBA8, {9, 9, 9, 255, 50, 60, 70, 128, 1, 2, 3, 0}}),
    [](const ::testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.name); });

// --- Processing modes of their own ---------------------------------------------------------

class OwnModes : public GraphTest {
protected:
    // The modes below turn on the difference between this cleared storage, the white one of
    // content() and no storage at all.
    static std::shared_ptr<KivStorage2> empty() { return clearStorage(2, 2, KivPixelFormat::RGBA8); }
    static std::shared_ptr<KivStorage2> content() {
        return KivStorage2::initWithSize(CGSizeMake(2, 2), Color::whiteColor(), KivPixelFormat::RGBA8);
    }
    // Both inputs are set on each call, null included, so an answer does not depend on the inputs
    // of the call before. Parameters set on the operation do carry over.
    static int mode(KivOperation2& op, std::shared_ptr<KivStorage2> in1, std::shared_ptr<KivStorage2> in2) {
        op.setInputStorage1(std::move(in1));
        op.setInputStorage2(std::move(in2));
        return op.processingMode();
    }
};

// A mask that is empty or missing counts as zero everywhere, so the result is known without
// drawing: nothing for the plain mask, input 1 as it stands for the inverted one. An input 1 that
// is empty can be passed on, but one that is missing has to be cleared, since there is nothing to
// pass.
TEST_F(OwnModes, MonoMasksClearOrPassWithoutADraw) {
    auto maskMono = KivMaskMonoOperation::createOperation();
    EXPECT_EQ(mode(*maskMono, content(), empty()), KivProcessingModeClear);
    EXPECT_EQ(mode(*maskMono, content(), nullptr), KivProcessingModeClear);
    EXPECT_EQ(mode(*maskMono, nullptr, content()), KivProcessingModeClear);
    EXPECT_EQ(mode(*maskMono, empty(), content()), KivProcessingModePassInput1);
    EXPECT_EQ(mode(*maskMono, content(), content()), KivProcessingModeGPU);
    // A half-packed input 1 is drawn even though the missing mask would otherwise lead to a clear.
    auto packed = content();
    packed->setHalfPacked(true);
    EXPECT_EQ(mode(*maskMono, packed, nullptr), KivProcessingModeGPU);

    auto inverted = KivMaskMonoInvertedOperation::createOperation();
    EXPECT_EQ(mode(*inverted, content(), empty()), KivProcessingModePassInput1);
    EXPECT_EQ(mode(*inverted, content(), nullptr), KivProcessingModePassInput1);
    EXPECT_EQ(mode(*inverted, nullptr, content()), KivProcessingModeClear);
    EXPECT_EQ(mode(*inverted, content(), content()), KivProcessingModeGPU);

    // The red mask treats the two cases apart: a missing mask clears, but an empty one is drawn,
    // because mask values of zero still change the colour here. In the table above, opaque red
    // under a mask of 0 becomes 237, 18, 18.
    auto red = KivRedMaskMonoOperation::createOperation();
    EXPECT_EQ(mode(*red, content(), nullptr), KivProcessingModeClear);
    EXPECT_EQ(mode(*red, content(), empty()), KivProcessingModeGPU);
}

// Unlike the mono masks, this one gets no shortcut for an empty mask. The draw keeps the white of
// input 1 and sets the alpha to zero, which a clear would not do, as it would lose the colour too.
TEST_F(OwnModes, MasksProcessAnEmptyMaskIntoTransparency) {
    auto mask = KivMaskOperation::createOperation();
    const auto node = nodeWithChildren(true);
    mask->setNode(node);
    // This call also leaves the two inputs on the operation, and process below works on them.
    EXPECT_EQ(mode(*mask, content(), empty()), KivProcessingModeGPU);
    auto out = clearStorage(2, 2, KivPixelFormat::RGBA8);
    mask->setOutputStorage(out);
    mask->setInputRect(CGRectMake(0, 0, 2, 2));
    mask->setOutputRect(CGRectMake(0, 0, 2, 2));
    mask->process();
    EXPECT_EQ(pixelsOf(*out), (Pixels{255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0}));
}

TEST_F(OwnModes, CopyInput2DrawsOnlyForAPackedInputOrALockedAlpha) {
    auto op = KivCopyInput2Operation::createOperation();
    EXPECT_EQ(mode(*op, content(), content()), KivProcessingModeCopyInput2);
    // Setting the parameter to false has to act like never setting it; what counts is its value,
    // not its presence.
    op->setParameter(false, KivParameterKey::lockAlpha);
    EXPECT_EQ(mode(*op, content(), content()), KivProcessingModeCopyInput2);
    op->setParameter(true, KivParameterKey::lockAlpha);
    EXPECT_EQ(mode(*op, content(), content()), KivProcessingModeGPU);
    // A new operation, because the first one now has its alpha locked and would answer GPU for
    // that reason alone.
    auto plain = KivCopyInput2Operation::createOperation();
    auto packed = content();
    packed->setHalfPacked(true);
    EXPECT_EQ(mode(*plain, content(), packed), KivProcessingModeGPU);
}

// These modes hold with little regard to the inputs: Clear draws without any, and Copy draws even
// an empty one. Passthrough depends on its opacity instead, where the default passes the input on,
// 0 clears and a value between them needs a draw.
TEST_F(OwnModes, FixedModes) {
    auto load = KivLoadBufferOperation::createOperation();
    EXPECT_FALSE(load->isGPUProcessingAvailable());
    EXPECT_EQ(mode(*load, content(), nullptr), KivProcessingModeLoad);
    auto clear = KivClearOperation::createOperation();
    EXPECT_EQ(mode(*clear, nullptr, nullptr), KivProcessingModeGPU);
    auto copy = KivCopyOperation::createOperation();
    EXPECT_EQ(mode(*copy, empty(), nullptr), KivProcessingModeGPU);
    auto pass = KivPassthroughOperation::createOperation();
    EXPECT_EQ(mode(*pass, content(), nullptr), KivProcessingModePassInput1);
    pass->setParameter(0.0, KivParameterKey::inputAlpha);
    EXPECT_EQ(mode(*pass, content(), nullptr), KivProcessingModeClear);
    pass->setParameter(0.5, KivParameterKey::inputAlpha);
    EXPECT_EQ(mode(*pass, content(), nullptr), KivProcessingModeGPU);
}

// --- Half-packed copies -------------------------------------------------------------------

TEST_F(OwnModes, CopyPackKeepsPackedBytesAtFullOpacityAndRepacksOtherwise) {
    auto packed = clearStorage(2, 1, KivPixelFormat::RGBAHalf);
    auto fillPack = KivCopyPackOperation::createOperation();
    auto source = storageWithPixels(2, 1, KivPixelFormat::RGBA8, {255, 128, 0, 255, 0, 0, 255, 128}, true);
    fillPack->setInputStorage1(source);
    fillPack->setOutputStorage(packed);
    fillPack->setInputRect(CGRectMake(0, 0, 2, 1));
    fillPack->setOutputRect(CGRectMake(0, 0, 2, 1));
    fillPack->process();
    // The draw itself marks its output as half-packed. The steps below rely on that mark, so the
    // test stops here without it.
    ASSERT_TRUE(packed->halfPacked());

    auto copy = clearStorage(2, 1, KivPixelFormat::RGBAHalf);
    // The output of the first draw becomes the input of the second, and the bytes are compared in
    // packed form, so even a loss too small to see after unpacking would show.
    fillPack->setInputStorage1(packed);
    fillPack->setOutputStorage(copy);
    fillPack->process();
    EXPECT_EQ(halvesOf(*copy), halvesOf(*packed));

    // At opacity 0.5 the alpha is halved and everything packed again: unpacking
    // through a mono mask of 1 gives the colour back.
    auto half = clearStorage(2, 1, KivPixelFormat::RGBAHalf);
    fillPack->setParameter(0.5, KivParameterKey::inputAlpha);
    fillPack->setOutputStorage(half);
    fillPack->process();
    auto unpacked = clearStorage(2, 1, KivPixelFormat::RGBA8);
    auto maskMono = KivMaskMonoOperation::createOperation();
    maskMono->setInputStorage1(half);
    maskMono->setInputStorage2(storageWithPixels(2, 1, KivPixelFormat::OneComponent8, {255, 255}, true));
    maskMono->setOutputStorage(unpacked);
    maskMono->setInputRect(CGRectMake(0, 0, 2, 1));
    maskMono->setOutputRect(CGRectMake(0, 0, 2, 1));
    maskMono->process();
    // The mask of 255 leaves the alphas alone, so they show the opacity only: 255 * 0.5 gives 128
    // and 128 * 0.5 gives 64.
    EXPECT_TRUE(pixelsNear(pixelsOf(*unpacked), {255, 128, 0, 128, 0, 0, 255, 64}));
}

// --- Mono to colour ------------------------------------------------------------------------

class MonoToColor : public GraphTest, public ::testing::WithParamInterface<int> {};

TEST_P(MonoToColor, EveryRowIsWrittenOnceWhateverTheNumberOfCores) {
    // Seven rows do not divide evenly by two or three cores, so the leftover rows are tested as
    // well. The largest mono value is 34 * 7 = 238, which still fits a byte.
    const int width = 5, height = 7;
    Pixels mono(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<uint8_t>(i * 7);
    auto input = storageWithPixels(width, height, KivPixelFormat::OneComponent8, mono, false);
    auto output = clearStorage(width, height, KivPixelFormat::RGBA8);
    output->allocRAM();
    // A row that no core writes keeps the bytes 0xAB and fails the comparison.
    std::memset(output->data8(), 0xAB, static_cast<std::size_t>(output->bytesPerRow() * height));
    auto op = KivMonoToColorOperation::createOperation();
    op->setParameter(Color::colorWithRed(1, 0.5, 0, 0.25), KivParameterKey::inputColor);
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->processOnCores(GetParam());
    Pixels expected;
    // The mono value becomes the alpha, and the colour's own alpha of 0.25 plays no part. The
    // green of 0.5 is cut off rather than rounded: 127.5 gives 127.
    for (uint8_t v : mono) expected.insert(expected.end(), {255, 127, 0, v});
    Pixels actual;
    // Rows are gathered one at a time by bytesPerRow, as a row in RAM may be longer than its width
    // * 4 bytes of pixels.
    for (int y = 0; y < height; ++y)
        actual.insert(actual.end(), output->data8() + y * output->bytesPerRow(),
                      output->data8() + y * output->bytesPerRow() + width * 4);
    EXPECT_EQ(actual, expected);
}

// A count of -1 has to give the whole picture too, as one core does.
INSTANTIATE_TEST_SUITE_P(Cores, MonoToColor, ::testing::Values(-1, 1, 2, 3));

TEST_F(OwnModes, MonoToColorRunsOnTheManagersCoresAndWritesOneChannelOutputs) {
    // The number of cores is kept in the shared manager, where process finds it; the test above
    // passes it to processOnCores directly.
    KivStorageManager::sharedInstance().setCpuCores(3);
    auto input = storageWithPixels(3, 1, KivPixelFormat::OneComponent8, kMono, false);
    auto output = clearStorage(3, 1, KivPixelFormat::OneComponent8);
    output->allocRAM();
    auto op = KivMonoToColorOperation::createOperation();
    // The mode is CPU before any storage is set, so it does not depend on the inputs.
    EXPECT_EQ(op->processingMode(), KivProcessingModeCPU);
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->process();
    // With one channel in the output there is no place for a colour, and the mono values arrive
    // unchanged.
    EXPECT_EQ(Pixels(output->data8(), output->data8() + 3), kMono);
}

}  // namespace
