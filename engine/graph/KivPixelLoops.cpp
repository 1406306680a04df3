#include "engine/graph/KivPixelLoops.h"

#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>

int KivPixelLoops::cores() {
    return std::max({KivStorageManager::sharedInstance().cpuCores(), static_cast<int>(dispatchWorkerCount()), 1});
}

bool KivPixelLoops::holdsBytes(const std::shared_ptr<KivStorage2>& storage) {
    return storage && !storage->halfPacked() && storage->format() == KivPixelFormat::RGBA8;
}

bool KivPixelLoops::runTexelForTexel(KivOperation2& operation, const std::function<bool()>& prepare) {
    const auto& input = operation.inputStorage1();
    const auto& output = operation.outputStorage();
    if (!holdsBytes(input) || !holdsBytes(output) || input == output) return false;
    if (input->width() != output->width() || input->height() != output->height()) return false;
    // The graph hands both over locked; a caller of its own may not.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::ReadAndWrite);
    if (!input->data8() || !output->data8() || (prepare && !prepare())) return false;
    operation.processOnCores(cores());
    output->setPlainColor(std::nullopt);
    return true;
}

void KivPixelLoops::runStages(KivOperation2& operation, int& stage, bool preparing) {
    const int all = cores();
    if (preparing) {
        stage = 0;
        operation.processOnCores(all);
    }
    stage = 1;
    operation.processOnCores(all);
    if (const auto& output = operation.outputStorage()) output->setPlainColor(std::nullopt);
}
