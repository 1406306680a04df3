#include "engine/document/KivBasicEffects.h"

#include "engine/document/KivFillEffect.h"
#include "engine/document/KivGroupMerger.h"
#include "engine/document/KivMerger.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivLayerFinalMaskOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/properties/KivProperties.h"
#include "platform/UndoManager.h"

namespace {
const QString kFill = QStringLiteral("fill");
const QString kBlending = QStringLiteral("blending");
const QString kOpacity = QStringLiteral("opacity");
}  // namespace

namespace {
// The blend mode a composite draws: dissolve is the merge node's, pass-through a wiring.
int drawnBlending(int blending) {
    return blending == KivBlendingDissolve || blending == KivBlendingPassThrough ? KivBlendingNormal : blending;
}

std::shared_ptr<KivNode3> namedNode(const QString& name) {
    auto node = KivNode3::createNode();
    node->setName(name);
    return node;
}

void installOperation(const std::shared_ptr<KivNode3>& node, const KivOperationClassRef& operationClass) {
    if (!operationClass.isClassOf(node->operation())) node->setOperation(operationClass.createOperation());
}
}  // namespace

std::shared_ptr<KivBasicEffects> KivBasicEffects::initWithMerger(const std::shared_ptr<KivMerger>& merger) {
    return initWithFill(KivFillEffect::fillEffect(), merger);
}

std::shared_ptr<KivBasicEffects> KivBasicEffects::initWithFill(std::shared_ptr<KivFillEffect> fill,
                                                               const std::shared_ptr<KivMerger>& merger) {
    auto effects = std::make_shared<KivBasicEffects>();
    effects->merger_ = merger;
    effects->fill_ = std::move(fill);
    effects->fill_->setChangeHandler([weak = std::weak_ptr<KivBasicEffects>(effects)](const QString& key) {
        if (const auto self = weak.lock()) self->fillChanged(key);
    });
    return effects;
}

std::shared_ptr<KivBasicEffects> KivBasicEffects::initWithDictionary(const QVariantMap& dictionary,
                                                                     const std::shared_ptr<KivMerger>& merger) {
    auto effects = initWithMerger(merger);
    effects->fill_->updateFromDictionary(dictionary.value(kFill).toMap());
    return effects;
}

KivBasicEffects::~KivBasicEffects() { cleanup(); }

std::shared_ptr<KivEffects> KivBasicEffects::copyEffects() const {
    auto copy = initWithMerger(merger());
    copy->fill_->updateFromDictionary(fill_->dictionaryValue());
    return copy;
}

QVariantMap KivBasicEffects::dictionaryValue() const { return {{kFill, fill_->dictionaryValue()}}; }

void KivBasicEffects::cleanup() {
    for (auto* node : {&output_.node, &groupOutput_.node, &maskNode_, &passMerge_}) {
        if (*node) (*node)->cleanup();
        node->reset();
    }
    output_.built = groupOutput_.built = passBuilt_ = false;
}

void KivBasicEffects::fillChanged(const QString& key) {
    const auto layer = merger();
    if (layer && key == kBlending && spreadOverSelectedLayers(*layer, key)) return;
    parametersAreInvalid_ = true;
    if (!layer) return;
    layer->invalidateParameters();
    const auto document = layer->image();
    if (!document) return;
    // Pass-through and dissolve change the wiring and the merge operation.
    if (key == kBlending) document->invalidateGraph();
    if (const auto display = document->displayNode()) display->dirtyAll();
    document->refreshCanvas();
    // A change made on this layer alone is its own undo step; one spread over
    // several layers is recorded by the document as one step for all of them.
    if (document->multiLayerChangeProperty()) return;
    const auto& properties = fill_->properties();
    if (!properties->image()) properties->setImage(document);
    properties->addUndoWithKey(key);
}

bool KivBasicEffects::spreadOverSelectedLayers(const KivMerger& layer, const QString& key) {
    const auto document = layer.image();
    if (!document || document->multiLayerChangeProperty()) return false;
    if (const auto undoManager = document->undoManager(); undoManager && (undoManager->isUndoing() || undoManager->isRedoing()))
        return false;
    if (document->selectedLayersExcludingLayer(&layer).empty()) return false;
    // A blend mode chosen on one of several selected layers is set on all of
    // them as one step.
    const auto& properties = fill_->properties();
    const float value = properties->floatForKey(key);
    properties->quietlyRestoreOldValueForKey(key);
    document->multiSetLayerFillEffectProperty(key, value, document->selectedLayersExcludingLayer(nullptr));
    return true;
}

void KivBasicEffects::updateOutputOperation(Output& output, bool hasBackground) {
    const int blending = drawnBlending(fill_->properties()->integerForKey(kBlending));
    const KivOperationClassRef operationClass = hasBackground
                                                    ? KivFullBlendOperationClassForBlending(blending)
                                                    : KivOperationClassRef::of<KivFullBlendSingleInputOperation>();
    if (!operationClass.isClassOf(output.node->operation())) {
        output.node->setOperation(operationClass.createOperation());
        parametersAreInvalid_ = true;
    }
}

void KivBasicEffects::buildOutput(Output& output, const std::shared_ptr<KivNode3>& background,
                                  const std::shared_ptr<KivNode3>& content, const QString& suffix) {
    if (!output.node) {
        output.node = KivNode3::createNode();
        const auto layer = merger();
        output.node->setName(QStringLiteral("%1 %2").arg(layer ? layer->name() : QString(), suffix));
    }
    updateOutputOperation(output, background != nullptr);
    if (background) background->connectToParentNode(output.node);
    content->connectToParentNode(output.node);
    output.built = true;
}

void KivBasicEffects::connectPassThrough(const std::shared_ptr<KivMerger>& top) {
    const auto layer = merger();
    // The topmost child's effects composite it, with all its effects, onto the
    // chain below it that reaches out of the group; merged onto that chain the
    // way its own merge node would be, it is the group's picture.
    const auto composited = top->effects() ? top->effects()->outputNode() : nullptr;
    if (!composited) return;
    const auto background = top->mergeInputNode1();
    if (!passMerge_) passMerge_ = namedNode(layer->name() + QStringLiteral(" Pass Through Merge"));
    installOperation(passMerge_, top->mergeNodeOperation());
    if (background) background->connectToParentNode(passMerge_);
    composited->connectToParentNode(passMerge_);
    passBuilt_ = true;
    passTop_ = top;
    passOpacity_ = -1;
}

void KivBasicEffects::updatePassThroughParameters() {
    const auto top = passTop_.lock();
    if (!top) return;
    const float opacity = top->mergeNodeOpacity();
    if (opacity == passOpacity_) return;
    passOpacity_ = opacity;
    passMerge_->operation()->setParameter(KivParameterValue(opacity), QStringLiteral("inputAlpha"));
    passMerge_->dirtyAll();
}

void KivBasicEffects::connectNodes() {
    const auto layer = merger();
    if (!layer) return;
    const auto group = std::dynamic_pointer_cast<KivGroupMerger>(layer);
    const bool inPlace = group && group->showsChildrenInPlace();
    if (inPlace && layer->effectsMustPrepareOutputNode())
        if (const auto top = group->topMostConnectedNotMaskingMerger()) connectPassThrough(top);
    if (inPlace && !layer->effectsMustPrepareGroupOutputNode()) return;
    // Below, the layer's content composited onto the backgrounds: for a
    // pass-through group, the group chain of its children composited as one
    // layer, for the group chain around it or for layers clipped to it.
    const auto content = layer->effectsContentNode();
    if (!content) return;
    std::shared_ptr<KivNode3> masked = content;
    if (const auto mask = layer->effectsMaskNode()) {
        if (!maskNode_) {
            maskNode_ = KivNode3::createNode();
            maskNode_->setName(layer->name() + QStringLiteral(" Effects Mask"));
            // White reveals and black hides: the mask's luminance times its alpha;
            // an adjustment layer's mask is its alpha alone.
            maskNode_->setOperation(KivLayerFinalMaskOperation::createOperation());
        }
        maskNode_->operation()->setParameter(KivParameterValue(layer->isAdjustmentType() ? 1 : 0),
                                             QStringLiteral("adjustment"));
        content->connectToParentNode(maskNode_);
        mask->connectToParentNode(maskNode_);
        masked = maskNode_;
    }
    // The content takes its tiles from the composite joined last, so the one
    // the parent group shows goes last; the other may be read by nothing.
    const auto buildGroupOutput = [&] {
        if (!layer->effectsMustPrepareGroupOutputNode()) return;
        const auto background = layer->effectsGroupBackgroundNode();
        groupOutputHasBackground_ = background != nullptr;
        buildOutput(groupOutput_, background, masked, QStringLiteral("Group Effects"));
    };
    const bool groupChainShown = layer->groupChainIsShown();
    if (!groupChainShown) buildGroupOutput();
    if (!inPlace && layer->effectsMustPrepareOutputNode()) {
        const auto background = layer->effectsBackgroundNode();
        outputHasBackground_ = background != nullptr;
        buildOutput(output_, background, masked, QStringLiteral("Effects"));
    }
    if (groupChainShown) buildGroupOutput();
    parametersAreInvalid_ = true;
}

void KivBasicEffects::disconnectNodes() {
    for (auto* node : {&output_.node, &groupOutput_.node, &maskNode_, &passMerge_})
        if (*node) (*node)->disconnect();
    output_.built = groupOutput_.built = false;
    passBuilt_ = false;
    passTop_.reset();
}

void KivBasicEffects::updateParametersIfNecessary() {
    // The topmost child's values reach a pass-through group's composite on every update.
    if (passBuilt_) updatePassThroughParameters();
    if (!parametersAreInvalid_) return;
    parametersAreInvalid_ = false;
    const float opacity = fill_->properties()->floatForKey(kOpacity);
    const std::pair<Output*, bool> outputs[] = {{&output_, outputHasBackground_},
                                                {&groupOutput_, groupOutputHasBackground_}};
    for (const auto& [output, hasBackground] : outputs) {
        if (!*output) continue;
        updateOutputOperation(*output, hasBackground);
        output->node->operation()->setParameter(KivParameterValue(opacity), QStringLiteral("inputAlpha"));
        if (hasBackground) output->node->operation()->setParameter(KivParameterValue(1), QStringLiteral("merge"));
        output->node->dirtyAll();
    }
    parametersAreInvalid_ = false;
}

QVariantMap KivBasicEffects::propertiesValuesDictionary() const { return dictionaryValue(); }

void KivBasicEffects::updatePropertiesValuesWithDict(const QVariantMap& values) {
    fill_->updateFromDictionary(values.value(kFill).toMap());
    fillChanged(kBlending);
}
