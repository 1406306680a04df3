#pragma once

#include "platform/CGSize.h"

class KivOperation2;

// What the filters around a point hand their operations besides their values.
namespace KivFilterValues {

// The document's size as the operation's "imageWidth" and "imageHeight".
void setDocumentSize(KivOperation2& operation, CGSize size);

}  // namespace KivFilterValues
