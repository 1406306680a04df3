/*
 * Formats a channel's identifier and length for display, like "OVLayerChannel -1 1202".
 */
#include "formats/psd/OVLayerChannel.h"

QString OVLayerChannel::description() const {
    return QStringLiteral("OVLayerChannel %1 %2").arg(channelId).arg(channelDataLength);
}
