#include "engine/document/KivContentMerger.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

void KivContentMerger::buildProperties() {
    KivMerger::buildProperties();
    properties()->addProperty(makeProperty(QStringLiteral("Lock position"), 0, 1, 0), QStringLiteral("lockPosition"));
}
