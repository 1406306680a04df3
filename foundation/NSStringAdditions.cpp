#include "foundation/NSStringAdditions.h"

bool isEmptyString(const QString& string) { return string.isEmpty(); }
