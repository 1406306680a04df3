#include "formats/adobe/OVAdobeDescriptionEnumMapper.h"

#include "formats/psd/OVBlendingModeEnumMap.h"

OVAdobeDescriptionEnumMapper OVAdobeDescriptionEnumMapper::blendingModeMapper() {
    return OVAdobeDescriptionEnumMapper(OVBlendingModeEnumMap::map());
}
