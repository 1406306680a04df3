/*
 * Validates the shader texts the operations use, without drawing anything. One test collects
 * operations, takes the vertex and fragment text from each one's GPU program, writes both to a
 * temporary folder and runs glslangValidator on them. An empty error string means acceptance, so a
 * failure shows the validator's own messages. The other test compares the texts built into the
 * program with the files in the source tree, and needs no operation at all.
 */
#include "engine/graph/Kiv1pxBlurOperation.h"
#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivBoxBlurOperation.h"
#include "engine/graph/KivClearOperation.h"
#include "engine/graph/KivConvertOne8ToRGBAOperation.h"
#include "engine/graph/KivConvertRGBAToOne8Operation.h"
#include "engine/graph/KivCopyAndDemultiplyOperation.h"
#include "engine/graph/KivCopyAndPremultiplyOperation.h"
#include "engine/graph/KivCopyInput2Operation.h"
#include "engine/graph/KivCopyOperation.h"
#include "engine/graph/KivCopyPackOperation.h"
#include "engine/graph/KivDissolveMergeOperation.h"
#include "engine/graph/KivDistanceAngleOperation.h"
#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivDistortOperation.h"
#include "engine/graph/KivEffectFinalBlendOperation.h"
#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivEffectOuterFinalizeOperation.h"
#include "engine/graph/KivDrawBlurSharpenFetchOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivDrawColorFetchOperation.h"
#include "engine/graph/KivDrawFinalizeDoubleBrushOperation.h"
#include "engine/graph/KivDrawFinalizeOperation.h"
#include "engine/graph/KivDrawGLMonoOperation.h"
#include "engine/graph/KivDrawGLOneComponentOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivDrawWetColorFetchOperation.h"
#include "engine/graph/KivDrawWetColorOperation.h"
#include "engine/graph/KivDrawWetMonoFetchOperation.h"
#include "engine/graph/KivDrawWetMonoOperation.h"
#include "engine/graph/KivDodgeBurnMergeOperation.h"
#include "engine/graph/KivElastifyOperation.h"
#include "engine/graph/KivElastifyPaintOperation.h"
#include "engine/graph/KivEraserMergeOperation.h"
#include "engine/graph/KivFillAndPackOperation.h"
#include "engine/graph/KivFillOperation.h"
#include "engine/graph/KivFullBlendMergeOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivHardEdgeMonoOperation.h"
#include "engine/graph/KivInvertMonoOperation.h"
#include "engine/graph/KivInvertOperation.h"
#include "engine/graph/KivLayerFinalMaskOperation.h"
#include "engine/graph/KivMakeOpaqueOperation.h"
#include "engine/graph/KivMaskInvertedOperation.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivMaskOperation.h"
#include "engine/graph/KivMaskSwappedOperation.h"
#include "engine/graph/KivMaskTopOperation.h"
#include "engine/graph/KivPassthroughDissolveOperation.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivPatternOperation.h"
#include "engine/graph/KivRedMaskMonoOperation.h"
#include "engine/graph/KivScaleHalfOperation.h"
#include "engine/graph/KivSharpenOperation.h"
#include "engine/graph/KivSharpenOperation.h"
#include "engine/graph/KivSpongeMergeOperation.h"
#include "engine/graph/KivSumAndClipMergeOperation.h"
#include "engine/graph/KivSumMergeOperation.h"
#include "engine/graph/KivWetFetchOperation.h"
#include "engine/graph/KivWetFinalizeOperation.h"
#include "engine/graph/KivWetOperation.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivGPUProgram.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace {

class KivShaderSourcesTest : public GraphTest {};

// The reference compiler's verdict on one shader text ("" when it accepts it).
QString referenceCompilerErrors(const QString& text, const QString& path) {
    // The path's extension matters: glslangValidator takes the shader stage from it, so callers
    // must pass a name ending in .vert or .frag.
    QFile file(path);
    // A file that cannot be opened or written is returned as an error text, so the calling check
    // fails with that reason instead of judging a stale or absent file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) return QStringLiteral("cannot write ") + path;
    // Closing flushes the buffered text to disk. Without it the validator, a separate process,
    // could read an incomplete file.
    file.close();
    QProcess process;
    // The path goes in as a separate argument and no shell is involved, so spaces in the folder
    // name need no quoting.
    process.start(QStringLiteral("glslangValidator"), {path});
    // The wait is limited to 60 seconds. It returns false both when the tool could not be started
    // and when it is still running after that time, so either case gives this message.
    if (!process.waitForFinished(60000)) return QStringLiteral("glslangValidator did not run (is glslang-tools installed?)");
    // Both conditions are needed, because the exit code means nothing after a crash.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
    // The two output streams are joined so that the message is found on whichever one the tool
    // wrote it to.
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Every program the operations assemble from the shader sources is valid OpenGL
// ES shading language for the reference compiler, not only for this machine's
// driver. (The variants with framebuffer reads use an extension the reference
// compiler does not know; the driver compiles them in the program tests.)
TEST_F(KivShaderSourcesTest, EveryAssembledProgramPassesTheReferenceCompiler) {
    // The list is kept by hand: a new operation is checked here once it is added, while the blend
    // operations are appended by the loop that follows. createOperation() is called without
    // parameters, so each program is the one the operation picks in its initial state.
    std::vector<std::shared_ptr<KivOperation2>> operations = {
        Kiv1pxBlurOperation::createOperation(),
        KivAverageMergeOperation::createOperation(),
        KivBoxBlurOperation::createOperation(),
        KivClearOperation::createOperation(),
        KivConvertOne8ToRGBAOperation::createOperation(),
        KivConvertRGBAToOne8Operation::createOperation(),
        KivCopyAndDemultiplyOperation::createOperation(),
        KivCopyAndPremultiplyOperation::createOperation(),
        KivCopyInput2Operation::createOperation(),
        KivCopyOperation::createOperation(),
        KivCopyPackOperation::createOperation(),
        KivDissolveMergeOperation::createOperation(),
        KivDistanceAngleOperation::createOperation(),
        KivDistanceOperation::createOperation(),
        KivDistortOperation::createOperation(),
        KivDrawBlurSharpenFetchOperation::createOperation(),
        KivDrawBlurSharpenOperation::createOperation(),
        KivDrawColorFetchOperation::createOperation(),
        KivDrawFinalizeDoubleBrushOperation::createOperation(),
        KivDrawFinalizeOperation::createOperation(),
        KivDrawGLMonoOperation::createOperation(),
        KivDrawGLOneComponentOperation::createOperation(),
        KivDrawMonoFetchOperation::createOperation(),
        KivDrawMonoOperation::createOperation(),
        KivDrawWetColorFetchOperation::createOperation(),
        KivDrawWetColorOperation::createOperation(),
        KivDrawWetMonoFetchOperation::createOperation(),
        KivDrawWetMonoOperation::createOperation(),
        KivDodgeBurnMergeOperation::createOperation(),
        KivEffectFinalBlendOperation::createOperation(),
        KivEffectInnerFinalizeOperation::createOperation(),
        KivEffectOuterFinalizeOperation::createOperation(),
        KivElastifyOperation::createOperation(),
        KivElastifyPaintOperation::createOperation(),
        KivEraserMergeOperation::createOperation(),
        KivFillAndPackOperation::createOperation(),
        KivFillOperation::createOperation(),
        KivFullBlendMergeOperation::createOperation(),
        KivFullBlendSingleInputOperation::createOperation(),
        KivGradientOperation::createOperation(),
        KivHardEdgeMonoOperation::createOperation(),
        KivInvertMonoOperation::createOperation(),
        KivInvertOperation::createOperation(),
        KivLayerFinalMaskOperation::createOperation(),
        KivMakeOpaqueOperation::createOperation(),
        KivMaskInvertedOperation::createOperation(),
        KivMaskMonoInvertedOperation::createOperation(),
        KivMaskMonoOperation::createOperation(),
        KivMaskOperation::createOperation(),
        KivMaskSwappedOperation::createOperation(),
        KivMaskTopOperation::createOperation(),
        KivPassthroughDissolveOperation::createOperation(),
        KivPassthroughOperation::createOperation(),
        KivPatternOperation::createOperation(),
        KivRedMaskMonoOperation::createOperation(),
        KivScaleHalfOperation::createOperation(),
        KivSharpenOperation::createOperation(),
        KivSharpenOperation::createOperation(),
        KivSpongeMergeOperation::createOperation(),
        KivSumAndClipMergeOperation::createOperation(),
        KivSumMergeOperation::createOperation(),
        KivWetFetchOperation::createOperation(),
        KivWetFinalizeOperation::createOperation(),
        KivWetOperation::createOperation()};
    // Walks the blending numbers from normal to luminosity, both included, and relies on them
    // being consecutive. Each number adds two operations, one from each class lookup. A blending
    // numbered after luminosity would be passed over until the upper bound is moved.
    for (int blending = KivBlendingNormal; blending <= KivBlendingLuminosity; ++blending) {
        operations.push_back(KivBlendOperationClassForBlending(blending).createOperation());
        operations.push_back(KivFullBlendOperationClassForBlending(blending).createOperation());
    }
    const QDir folder(testsupport::makeTemporaryDirectory());
    int checked = 0;
    for (const auto& op : operations) {
        // The program is asked for its source texts only; no operation is processed, so inputs and
        // outputs are not needed.
        const auto program = op->gpuProgram();
        // The operations are held through their base class, and typeid of the object itself gives
        // the real class. The spelling of the name depends on the compiler, so it serves the
        // failure message and nothing else.
        const std::string kind = typeid(*op).name();
        // Stops the test here, since a null program would be dereferenced just below.
        ASSERT_TRUE(program) << kind;
        // The running number gives each operation its own pair of files, program0.vert and
        // program0.frag, then program1 and so on. Files left in the folder can thus be matched to
        // the entry that produced them.
        const QString name = QStringLiteral("program") + QString::number(checked++);
        // These are expectations and not assertions, so a bad vertex text does not hide errors in
        // the fragment text or in later operations. A null QString equals an empty one, so the
        // comparison holds for either.
        EXPECT_EQ(referenceCompilerErrors(program->vertexShaderString(), folder.filePath(name + ".vert")), QString())
            << kind;
        EXPECT_EQ(referenceCompilerErrors(program->fragmentShaderString(), folder.filePath(name + ".frag")), QString())
            << kind;
    }
}

// Every source file is compiled into the program.
TEST(KivShaderSources, EverySourceFileIsAResource) {
    // Read from the source tree, so the test has to run where that folder is available.
    const QDir sources(testsupport::sourceDir() + QStringLiteral("/engine/graph/shaders"));
    const QStringList files = sources.entryList({QStringLiteral("*.glsl")}, QDir::Files);
    // Without this check a wrong folder would give an empty list, and the loop would pass without
    // comparing anything.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        QFile source(sources.filePath(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // Chopping five characters removes ".glsl", so a file "fill.glsl" is looked up as "fill".
        // The texts must match exactly, line endings included, because the file is opened without
        // text translation. The comparison goes from files to resources; a resource with no file
        // beside it goes unnoticed.
        EXPECT_EQ(KivShaderSource::text(file.chopped(5)), QString::fromUtf8(source.readAll())) << file.toStdString();
    }
    // An unknown name must throw and not return an empty text, so that a misspelt shader name is
    // noticed at the lookup.
    EXPECT_THROW(KivShaderSource::text(QStringLiteral("no such shader")), std::logic_error);
}

}  // namespace
