/*
 * Checks the decisions and bookkeeping of operations without comparing any pixels: how parameter
 * values convert, how parameter dictionaries are shared and kept in step with fast slots, which
 * processing mode is chosen, and how shader templates are filled. Parameters live in a dictionary
 * that an operation shares with its copies, so the tests change it from several sides and then ask
 * the operation again. The processing mode is derived from program, node, inputs and parameters,
 * and process() acts on the choice. Most checks therefore set up state and query it, and only a
 * few actually process.
 */
#include "GraphTestSupport.h"

#include "engine/graph/KivFillOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivMaskOperation.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "engine/storage/KivGPUProgram.h"

#include <cmath>
#include <optional>

namespace {

// --- Parameters ----------------------------------------------------------------

TEST(KivParameterValue, MissingValuesReadAsZeroAndNumbersConvertFreely) {
    // A value that holds nothing answers each accessor with that type's zero or an empty list, so
    // callers can read an absent parameter without asking first whether it is there.
    const KivParameterValue none;
    EXPECT_EQ(none.doubleValue(), 0.0);
    EXPECT_EQ(none.intValue(), 0);
    EXPECT_FALSE(none.boolValue());
    EXPECT_EQ(none.pointValue(), CGPointZero);
    EXPECT_EQ(none.rectValue(), CGRectZero);
    EXPECT_TRUE(none.arrayValue().empty());

    // Conversion to int drops the fraction towards zero: −2.7 becomes −2, where rounding down
    // would give −3.
    EXPECT_EQ(KivParameterValue(2.7).intValue(), 2);
    EXPECT_EQ(KivParameterValue(-2.7).intValue(), -2);
    // Truth is decided on the number itself. Going through intValue() would turn 0.1 into 0 and so
    // into false.
    EXPECT_TRUE(KivParameterValue(0.1).boolValue());
    EXPECT_EQ(KivParameterValue(true).doubleValue(), 1.0);
    EXPECT_EQ(KivParameterValue(7).floatValue(), 7.0f);
    // Numbers beyond the int range stop at its limit, 2147483647. A bare C++ cast of 1e12 to a
    // 32-bit int would be undefined.
    EXPECT_EQ(KivParameterValue(1e12).intValue(), 2147483647);
    // A value of another kind is no number.
    EXPECT_EQ(KivParameterValue(CGPointMake(3, 4)).doubleValue(), 0.0);
    EXPECT_EQ(KivParameterValue(CGPointMake(3, 4)).pointValue(), CGPointMake(3, 4));
    EXPECT_EQ(KivParameterValue(CGSizeMake(3, 4)).sizeValue(), CGSizeMake(3, 4));
    EXPECT_EQ(KivParameterValue(Color::whiteColor()).colorValue(), Color::whiteColor());
    const std::vector<CGPoint> points = {CGPointMake(1, 2), CGPointMake(3, 4)};
    EXPECT_EQ(KivParameterValue(points).pointArrayValue(), points);
}

class OperationParameters : public GraphTest {};

TEST_F(OperationParameters, CopiesShareTheParameterDictionary) {
    auto op = KivOperation2::createOperation();
    op->setParameter(0.25, KivParameterKey::radius);
    auto copy = op->copy();
    // The pointers are equal, so copying an operation does not copy its parameters. Whatever is
    // set through either one changes both.
    EXPECT_EQ(copy->parametersObject(), op->parametersObject());
    copy->setParameter(3, KivParameterKey::level);
    EXPECT_EQ(op->parameter(KivParameterKey::level).intValue(), 3);
    EXPECT_EQ(copy->parameter(KivParameterKey::radius).doubleValue(), 0.25);
    // A name that was never set yields the empty value, which reads as 0.
    EXPECT_EQ(copy->parameter(QStringLiteral("absent")).doubleValue(), 0.0);
}

TEST_F(OperationParameters, SetParametersWithNothingEmptiesTheSameDictionary) {
    auto op = KivOperation2::createOperation();
    op->setParameter(1, QStringLiteral("a"));
    const auto before = op->parametersObject();
    // Null empties the existing dictionary and keeps the object, so copies that share it lose
    // their parameters as well.
    op->setParameters(nullptr);
    EXPECT_EQ(op->parametersObject(), before);
    EXPECT_TRUE(op->parameters().isEmpty());
    auto other = std::make_shared<KivParameterDictionary>();
    // A dictionary that is not null takes the place of the old object itself; its entries are not
    // merged into the old one.
    op->setParameters(other);
    EXPECT_EQ(op->parametersObject(), other);
}

// The parameters the graph reads for every tile, and the wet dab's turn and
// scale, are kept in slots besides the dictionary: every way of changing one
// (through its constant or another string of the same name, to the value it
// holds, on a copy, removed, cleared) must reach what the constant reads, and
// what the name reads.
TEST_F(OperationParameters, SlottedParametersFollowEveryChange) {
    for (const QString* key : {&KivParameterKey::inputAlpha, &KivParameterKey::level, &KivParameterKey::merge,
                               &KivParameterKey::resultMode, &KivParameterKey::forceOpaqueTop,
                               &KivParameterKey::ditherStrength, &KivParameterKey::lockAlpha,
                               &KivParameterKey::wetAngle, &KivParameterKey::wetScaleX, &KivParameterKey::wetScaleY}) {
        SCOPED_TRACE(key->toStdString());
        // Builds a separate string with its own buffer. A plain QString copy would share its data
        // with the constant, and a lookup that recognises the constant by identity could not be
        // told apart from one by name.
        const QString sameName = QString::fromLatin1(key->toLatin1());
        auto op = KivOperation2::createOperation();
        EXPECT_FALSE(op->hasParameter(*key));
        op->setParameter(0.25, *key);
        EXPECT_EQ(op->parameter(*key).doubleValue(), 0.25);
        // The write goes through the other string and the read through the constant, so the slot
        // must follow a write that did not use the constant.
        op->setParameter(3, sameName);
        EXPECT_EQ(op->parameter(*key).doubleValue(), 3.0);
        op->setParameter(3, *key);
        // Writing under both strings must leave a single entry, not one for each.
        EXPECT_EQ(op->parameters().keys().count(*key), 1);
        EXPECT_EQ(op->parameter(sameName).doubleValue(), 3.0);
        const auto copy = op->copy();
        // The copy shares the dictionary, so 0.5 set on it has to replace the 3 that the original
        // would read, by constant and by name.
        copy->setParameter(0.5, *key);
        EXPECT_EQ(op->parameter(*key).doubleValue(), 0.5);
        EXPECT_EQ(op->parameter(sameName).doubleValue(), 0.5);
        // The entry is removed from the dictionary directly, without going through the operation.
        // A slot that only followed setParameter would still answer 0.5 here.
        EXPECT_TRUE(op->parameters().remove(sameName));
        EXPECT_FALSE(op->hasParameter(*key));
        EXPECT_EQ(op->parameter(sameName).doubleValue(), 0.0);
        op->setParameter(2, sameName);
        EXPECT_EQ(op->parameter(*key).doubleValue(), 2.0);
        // The original is cleared and the copy is asked, so a slot kept separately by each
        // operation would show up as stale.
        op->setParameters(nullptr);
        EXPECT_FALSE(copy->hasParameter(*key));
        // A dictionary put in place answers its own values.
        auto other = std::make_shared<KivParameterDictionary>();
        // This dictionary is filled before the operation knows of it, so its 7 must be found
        // without any setParameter call.
        other->insert(sameName, 7);
        op->setParameters(other);
        EXPECT_EQ(op->parameter(*key).doubleValue(), 7.0);
    }
}

// A value set again over the same one is left in place, which only holds where
// it is the same to the bit: 0 after -0, a point after a number, each read back
// as set, through its slot and by name.
TEST_F(OperationParameters, AValueSetAgainReadsAsSet) {
    // The first key is among the slotted ones in the test above and the second is not, so both
    // ways of storing a value are covered.
    for (const QString* key : {&KivParameterKey::inputAlpha, &KivParameterKey::blending}) {
        SCOPED_TRACE(key->toStdString());
        const QString sameName = QString::fromLatin1(key->toLatin1());
        auto op = KivOperation2::createOperation();
        // The order matters. 0.0 and −0.0 compare equal but differ in their sign bit, so each
        // change between them must be stored, while the repeats may be skipped. NaN is unequal
        // even to itself and is set twice for that reason.
        for (const double value : {0.0, -0.0, -0.0, 0.0, 0.0, 1.0, std::nan(""), std::nan("")}) {
            op->setParameter(value, *key);
            for (const QString* name : {key, &sameName}) {
                const double read = op->parameter(*name).doubleValue();
                EXPECT_EQ(std::isnan(read), std::isnan(value));
                // NaN cannot be compared with EXPECT_EQ, and for zeros that comparison passes
                // whatever the sign, so the sign bit is checked on its own.
                if (!std::isnan(value)) {
                    EXPECT_EQ(read, value);
                    EXPECT_EQ(std::signbit(read), std::signbit(value));
                }
            }
        }
        op->setParameter(CGPointMake(1, 0), *key);
        EXPECT_TRUE(op->parameter(sameName).isPoint());
        // The number 1 is followed by a point whose x is also 1. A check for sameness that looked
        // at the number and not at the kind of value would leave the old one in place.
        op->setParameter(1.0, *key);
        op->setParameter(CGPointMake(1, 0), sameName);
        EXPECT_TRUE(op->parameter(*key).isPoint());
    }
}

// What the graph decides from those parameters follows them between samples.
TEST_F(OperationParameters, TheGraphsDecisionsFollowTheirParameters) {
    const auto passthrough = KivPassthroughOperation::createOperation();
    passthrough->setInputStorage1(KivStorageManager::sharedInstance().getClearReadOnlyStorage());
    // With no alpha set the operation counts as fully opaque, and input 1 can be handed on without
    // drawing.
    EXPECT_EQ(passthrough->processingMode(), KivProcessingModePassInput1);
    // Zero alpha needs no drawing either, as the result is clear. Only the 0.5 set next, under a
    // plain string, calls for the GPU.
    passthrough->setParameter(0.0, KivParameterKey::inputAlpha);
    EXPECT_EQ(passthrough->processingMode(), KivProcessingModeClear);
    passthrough->setParameter(0.5, QStringLiteral("inputAlpha"));
    EXPECT_EQ(passthrough->processingMode(), KivProcessingModeGPU);
    EXPECT_FALSE(passthrough->passesInputOn());
    // Removal straight from the dictionary brings back the default, so the decision cannot have
    // been stored when 0.5 was set.
    passthrough->parameters().remove(QStringLiteral("inputAlpha"));
    EXPECT_TRUE(passthrough->passesInputOn());
    passthrough->setInputStorage1(nullptr);

    const auto single = KivFullBlendSingleInputOperation::createOperation();
    single->setPixelLoopsOnTheCPU(true);
    EXPECT_TRUE(single->givesBytesBack());
    // Bytes can be given back only while the parameters are neutral. An alpha of 0.5, a forced
    // opaque top and result mode 2 each rule it out alone, so each is undone before the next is
    // tried.
    single->setParameter(0.5, KivParameterKey::inputAlpha);
    EXPECT_FALSE(single->givesBytesBack());
    // An explicit 1.0 must count the same as an alpha that was never set.
    single->setParameter(1.0, KivParameterKey::inputAlpha);
    EXPECT_TRUE(single->givesBytesBack());
    single->setParameter(1, KivParameterKey::forceOpaqueTop);
    EXPECT_FALSE(single->givesBytesBack());
    single->setParameter(0, QStringLiteral("forceOpaqueTop"));
    EXPECT_TRUE(single->givesBytesBack());
    single->setParameter(2, KivParameterKey::resultMode);
    EXPECT_FALSE(single->givesBytesBack());
    // Clearing the dictionary drops the result mode together with the rest and restores the
    // neutral state in one step.
    single->parameters().clear();
    EXPECT_TRUE(single->givesBytesBack());
    // An unset strength is reported as no value at all, which callers can tell from a strength of
    // 0.
    EXPECT_EQ(single->effectiveDitherStrength(), std::nullopt);
    single->setParameter(0.25, QStringLiteral("ditherStrength"));
    EXPECT_EQ(single->effectiveDitherStrength(), 0.25f);

    const auto mipmap = KivMipmapOperation::createOperation();
    // Level 2 asks for a reduced image. Level 1 is full size, so the mode falls back to passing
    // input 1 on.
    mipmap->setParameter(2, KivParameterKey::level);
    EXPECT_EQ(mipmap->processingMode(), KivProcessingModeMipmap);
    mipmap->setParameter(1, QStringLiteral("level"));
    EXPECT_EQ(mipmap->processingMode(), KivProcessingModePassInput1);  // no node
}

TEST(KivOperation2Static, ValueForMipmapLevel) {
    // The value is halved once for each level above 1: 10 at level 3 gives 10 / 4 = 2.5. Levels 0
    // and 1 both leave it unchanged.
    EXPECT_EQ(KivOperation2::value(10, 3), 2.5);
    EXPECT_EQ(KivOperation2::value(10, 1), 10);
    EXPECT_EQ(KivOperation2::value(10, 0), 10);
    EXPECT_EQ(KivOperation2::value(10, 2), 5);
}

// --- Processing decision -----------------------------------------------------------

class CountingOperation : public KivOperationClass<CountingOperation> {
public:
    bool allowPre = true;
    int pre = 0, cpu = 0, post = 0;
    // The return value decides whether the other two steps run. The call is counted before that,
    // so a refused run still shows in pre.
    bool preProcessCPU() override {
        ++pre;
        return allowPre;
    }
    void processCPU() override { ++cpu; }
    void postProcessCPU() override { ++post; }
};

class ProcessDecision : public GraphTest {};

TEST_F(ProcessDecision, ForcedCPURunsTheThreeStepsAndPreProcessCanStopIt) {
    auto op = CountingOperation::createOperation();
    // An operation without a program would run on the CPU anyway. Giving it one makes the force
    // flag the only reason for the CPU path.
    op->setGpuProgram(KivFillOperation::createOperation()->gpuProgram());
    op->setForceCPUProcessing(true);
    op->process();
    EXPECT_EQ(op->pre, 1);
    EXPECT_EQ(op->cpu, 1);
    EXPECT_EQ(op->post, 1);
    op->allowPre = false;
    // The counters carry on from the first run: pre rises to 2 while cpu and post stay at 1, so a
    // refusal skips the final step as well as the main one.
    op->process();
    EXPECT_EQ(op->pre, 2);
    EXPECT_EQ(op->cpu, 1);
    EXPECT_EQ(op->post, 1);
}

TEST_F(ProcessDecision, AMissingCPURoutineIsReportedWithTheClassName) {
    auto op = KivOperation2::createOperation();
    try {
        // The base operation has no program and so takes the CPU path, where its processCPU()
        // throws because no subclass has replaced it.
        op->process();
        FAIL() << "no failure";
    } catch (const KivUnimplementedMethodError& error) {
        EXPECT_EQ(error.reason(), QStringLiteral("processCPU: in KivOperation2"));
        EXPECT_STREQ(KivUnimplementedMethodError::name(), "Unimplemented method");
    }
}

// The processing-mode table of the base rule.
struct ModeCase {
    // False builds a plain KivOperation2, which has no program; true builds a KivMaskOperation,
    // which has one.
    bool program;
    bool node;            // owned by a node
    bool twoChildren;     // the node has two or more children
    int input1;           // 0 none, 1 empty (plain clear), 2 content
    int input2;
    // When set, an empty input 2 makes the operation pass input 1 on instead of drawing.
    bool dontProcessPlainInput2;
    int expected;
};

class ProcessingModeTable : public GraphTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ProcessingModeTable, BaseRule) {
    const ModeCase c = GetParam();
    std::shared_ptr<KivOperation2> op;
    if (c.program)
        op = KivMaskOperation::createOperation();
    else
        op = KivOperation2::createOperation();
    op->setDontProcessPlainInput2(c.dontProcessPlainInput2);
    // The node is built for every case but attached only if the case asks for it, so twoChildren
    // has no effect when node is false. This local also keeps the node alive while the mode is
    // read.
    auto node = nodeWithChildren(c.twoChildren);
    if (c.node) op->setNode(node);
    auto storage = [](int kind) -> std::shared_ptr<KivStorage2> {
        if (kind == 0) return nullptr;
        // Without a colour the storage is plain clear and counts as empty. A storage filled with
        // plain white counts as content, so uniform colour alone does not make an input empty.
        return KivStorage2::initWithSize(CGSizeMake(4, 4), kind == 1 ? std::nullopt : std::optional(Color::whiteColor()),
                                         KivPixelFormat::RGBA8);
    };
    op->setInputStorage1(storage(c.input1));
    op->setInputStorage2(storage(c.input2));
    // Only the decision is read and nothing is processed, so small storages without drawn pixels
    // are enough.
    EXPECT_EQ(op->processingMode(), c.expected);
}

// Neighbouring rows often differ in one field. With two children, content in input 1 and an empty
// input 2, the flag alone decides between passing input 1 on and the GPU. If both inputs are
// empty, input 1 is passed on even with the flag off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessingModeTable,
    ::testing::Values(
        // No program: CPU whatever the inputs.
        ModeCase{false, true, true, 2, 2, true, KivProcessingModeCPU},
        ModeCase{false, false, false, 0, 0, true, KivProcessingModeCPU},
        // No input 1: clear.
        ModeCase{true, true, true, 0, 2, true, KivProcessingModeClear},
        // One input (no node, or a node with one child): pass an empty input 1, else GPU.
        ModeCase{true, false, false, 1, 0, true, KivProcessingModePassInput1},
        ModeCase{true, false, false, 2, 0, true, KivProcessingModeGPU},
        ModeCase{true, true, false, 2, 1, true, KivProcessingModeGPU},
        // Two inputs.
        ModeCase{true, true, true, 2, 1, true, KivProcessingModePassInput1},
        ModeCase{true, true, true, 2, 0, true, KivProcessingModePassInput1},
        ModeCase{true, true, true, 2, 1, false, KivProcessingModeGPU},
        ModeCase{true, true, true, 1, 1, false, KivProcessingModePassInput1},
        ModeCase{true, true, true, 1, 0, false, KivProcessingModePassInput1},
        ModeCase{true, true, true, 1, 2, true, KivProcessingModeGPU},
        ModeCase{true, true, true, 2, 2, true, KivProcessingModeGPU}));

// --- Template filling ---------------------------------------------------------------

TEST(KivOperation2Templates, VariantsKeepTheirOwnLinesAndLeaveNoEmptyStatement) {
    // Each block opens and closes with the same marker. The lone semicolon after the fetch block
    // is there on purpose: it would be left as an empty statement in both variants.
    const QString text = QStringLiteral(
        "_MAC_VERSION_mac only;_MAC_VERSION_"
        "_IOS_VERSION_precision mediump float;_IOS_VERSION_"
        "a = 1.0;_FETCH_VERSION_ b = f;_FETCH_VERSION_ ;"
        "_NOTFETCH_VERSION_c = t;_NOTFETCH_VERSION_");
    // Without framebuffer reads the fetch block goes and the other one stays. The Mac block is
    // dropped in both variants, the iOS block is kept in both, and the stray semicolon disappears
    // together with the space before it.
    const QString plain = KivOperation2::prepareFragmentShader(text, false);
    EXPECT_EQ(plain, QStringLiteral("precision mediump float;a = 1.0;c = t;"));
    const QString fetch = KivOperation2::prepareFragmentShader(text, true);
    // The extension line must come first, because GLSL accepts #extension only ahead of ordinary
    // shader code.
    EXPECT_EQ(fetch, QStringLiteral("#extension GL_EXT_shader_framebuffer_fetch : require\n"
                                    "precision mediump float;a = 1.0; b = f;"));
    // This marker stands alone and is replaced by a set of shader functions. Looking for one
    // function name shows that the text was inserted without tying the test to its wording.
    EXPECT_TRUE(KivOperation2::prepareFragmentShader(QStringLiteral("_HALFPACK_FUNCTIONS_"), false)
                    .contains(QStringLiteral("halfUnpack")));
    EXPECT_TRUE(KivOperation2::prepareFragmentShader(QStringLiteral("_FILTER_LOCATIONS_FUNCTIONS_"), false)
                    .contains(QStringLiteral("filTexture2DInterpolatedAtLayerLocationNorm")));
}

}  // namespace
