#pragma once

#include "platform/CGRect.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>

// A layer's user mask: its rectangle in document pixels, the value outside it
// and whether it is disabled; its pixels (one byte each) go to the callback
// under `tempName`, or to the file at `dataPath`.
struct OVLayerMask {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    uint8_t defaultColor = 0;
    uint8_t flags = 0;
    uint32_t colorMode = 0;
    uint16_t numberOfChannelsInImage = 0;
    QString dataPath;
    QString tempName;

    CGRect bounds() const { return CGRectMake(left, top, double(right) - left, double(bottom) - top); }
    bool isEnabled() const { return (flags & 2) == 0; }
    QVariantMap toDictionary() const;
};
