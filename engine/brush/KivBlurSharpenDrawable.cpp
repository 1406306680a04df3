#include "engine/brush/KivBlurSharpenDrawable.h"

#include "engine/document/KivDrawableClass.h"
#include "engine/graph/KivDrawBlurSharpenFetchOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivParameterKey.h"
#include "platform/GLES.h"

void KivBlurSharpenDrawable::registerClass() {
    KivDrawableClass::registerMaker(QStringLiteral("KivBlurSharpenDrawable"), drawableClass<KivBlurSharpenDrawable>());
}

void KivBlurSharpenDrawable::updateDrawOperationWithSecondBrush(bool) {
    const KivOperationClassRef wanted = framebufferReads() ? KivOperationClassRef::of<KivDrawBlurSharpenFetchOperation>()
                                                           : KivOperationClassRef::of<KivDrawBlurSharpenOperation>();
    if (wanted.isClassOf(drawOperation())) return;
    auto operation = wanted.createOperation();
    operation->setFiltering(GL_LINEAR);
    setDrawOperation(std::move(operation));
}

void KivBlurSharpenDrawable::updateFromToolPropertiesWithSecondBrush(bool secondBrush) {
    if (const auto& operation = drawOperation())
        operation->setParameter(KivParameterValue(blurOrSharpen_), KivParameterKey::blurOrSharpen);
    KivStrokeDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
}
