/*
 * Hands an operation the document's size as integers, cutting off fractions: a width of 800.6
 * becomes 800.
 */
#include "engine/adjustments/KivFilterValues.h"

#include "engine/graph/KivOperation2.h"

namespace KivFilterValues {

void setDocumentSize(KivOperation2& operation, CGSize size) {
    operation.setParameter(static_cast<int>(size.width), QStringLiteral("imageWidth"));
    operation.setParameter(static_cast<int>(size.height), QStringLiteral("imageHeight"));
}

}  // namespace KivFilterValues
