/*
 * Builds one operation for each blend mode in two class families, adds a fixed list of further
 * operations, then asks each for its GPU programs and checks that they initialized. Nothing is
 * rendered, so a pass says nothing about the pixels a shader produces.
 */
#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivDissolveMergeOperation.h"
#include "engine/graph/KivDodgeBurnMergeOperation.h"
#include "engine/graph/KivEraserMergeOperation.h"
#include "engine/graph/KivFullBlendMergeOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivLayerFinalMaskOperation.h"
#include "engine/graph/KivPassthroughDissolveOperation.h"
#include "engine/graph/KivScaleHalfOperation.h"
#include "engine/graph/KivSpongeMergeOperation.h"
#include "engine/graph/KivSumAndClipMergeOperation.h"
#include "engine/graph/KivSumMergeOperation.h"
#include "engine/storage/KivGPUProgram.h"
#include "tests/engine/graph/GraphTestSupport.h"

namespace {

class KivBlendProgramsTest : public GraphTest {};

// Every blend, merge and halving program compiles and links, and so does the
// variant with framebuffer reads where the device has one.
TEST_F(KivBlendProgramsTest, EveryProgramLinks) {
    std::vector<std::shared_ptr<KivOperation2>> operations;
    // Both ends are included and the values are walked as plain integers, so a mode is covered
    // only if its value lies between these two constants.
    for (int blending = KivBlendingNormal; blending <= KivBlendingLuminosity; ++blending) {
        operations.push_back(KivBlendOperationClassForBlending(blending).createOperation());
        operations.push_back(KivFullBlendOperationClassForBlending(blending).createOperation());
    }
    // These twelve are not looked up by blend mode, so the loop above cannot reach them; a new
    // operation of this kind is tested only once it is added here.
    operations.insert(operations.end(),
                      {KivFullBlendMergeOperation::createOperation(), KivFullBlendSingleInputOperation::createOperation(),
                       KivAverageMergeOperation::createOperation(), KivDissolveMergeOperation::createOperation(),
                       KivSumAndClipMergeOperation::createOperation(), KivSumMergeOperation::createOperation(),
                       KivLayerFinalMaskOperation::createOperation(), KivEraserMergeOperation::createOperation(),
                       KivSpongeMergeOperation::createOperation(), KivDodgeBurnMergeOperation::createOperation(),
                       KivPassthroughDissolveOperation::createOperation(), KivScaleHalfOperation::createOperation()});
    for (const auto& op : operations) {
        // A null program ends the whole test here, because the next line dereferences it.
        ASSERT_TRUE(op->gpuProgram());
        // A failed program is recorded with its shader log and the loop goes on, so one run
        // reports all such failures.
        EXPECT_TRUE(op->gpuProgram()->initialized()) << op->gpuProgram()->fragmentShaderLog().toStdString();
        // Null means there is no such variant, which counts as a pass.
        if (!op->gpuProgramWithFrameStorageReads()) continue;
        EXPECT_TRUE(op->gpuProgramWithFrameStorageReads()->initialized())
            << op->gpuProgramWithFrameStorageReads()->fragmentShaderLog().toStdString();
    }
}

}  // namespace
