/*
 * Gathers what the reader recorded on the document and its layers into one message: a list of
 * layers with unread features, a list of damaged layers, and two facts about the document as a
 * whole. Each becomes a sentence only if it applies, and when none does the result is an empty
 * Error.
 */
#include "formats/psd/OVPhotoshopImportNotice.h"

#include "formats/psd/OVPhotoshopDocument.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"

#include <QStringList>

namespace {

QString quoted(const OVLayer& layer) {
    return QStringLiteral("\u201c%1\u201d").arg(layer.name.isEmpty() ? QStringLiteral("Untitled") : layer.name);
}

QString listed(const QStringList& entries) {
    // With 15 entries the first 12 are joined and " and 3 more" follows; with 12 or fewer nothing
    // is added.
    const qsizetype shown = std::min<qsizetype>(entries.size(), OVPhotoshopImportNotice::ListedLayers);
    QString text = entries.mid(0, shown).join(QStringLiteral(", "));
    if (entries.size() > shown) text += QStringLiteral(" and %1 more").arg(entries.size() - shown);
    return text;
}

}  // namespace

Error OVPhotoshopImportNotice::noticeForDocument(const OVPhotoshopDocument& document) {
    QStringList unread;
    QStringList damaged;
    // Top first, as the layers panel lists them; group ends are not layers.
    for (auto layer = document.layers.rbegin(); layer != document.layers.rend(); ++layer) {
        if (layer->type == 3) continue;
        // Both strings go into one arg() call, which replaces them in a single pass; chained calls
        // would also substitute a "%2" that occurs in a layer's name. A layer can appear in this
        // list and in the damaged one.
        if (!layer->unreadFeatures.isEmpty())
            unread.append(QStringLiteral("%1 (%2)").arg(quoted(*layer), layer->unreadFeatures.join(QStringLiteral(", "))));
        if (layer->damaged) damaged.append(quoted(*layer));
    }
    // The merged image is the picture only when the file has no layers.
    const bool mergedDamaged = document.layers.empty() && document.mergedImageDamaged;
    const bool spots = document.numberOfSpotChannels > 0;
    if (unread.isEmpty() && damaged.isEmpty() && !mergedDamaged && !spots) return Error();
    QStringList sentences;
    if (!unread.isEmpty())
        sentences.append(QStringLiteral("These layers use what is not read here and may look different: %1.")
                             .arg(listed(unread)));
    if (spots)
        sentences.append(QStringLiteral("The file's spot colour channels (%1) are not read and not shown.")
                             .arg(document.numberOfSpotChannels));
    if (!damaged.isEmpty())
        sentences.append(
            QStringLiteral("These layers were damaged in the file; the rows that could not be read were filled "
                           "with empty pixels: %1.")
                .arg(listed(damaged)));
    if (mergedDamaged)
        sentences.append(QStringLiteral("The picture was damaged in the file; the rows that could not be read were "
                                        "filled with empty pixels."));
    // The damage title is used only when damage is all there is to tell. A file with spot channels
    // and a damaged layer gets the other title, and the damage is still told in the sentences.
    const QString title = unread.isEmpty() && !spots ? QStringLiteral("Parts of the file were damaged")
                                                     : QStringLiteral("Some layers may look different");
    return Error(OVPhotoshopDocumentReader::ErrorDomain, OVPhotoshopDocumentReader::LayersMayLookDifferent,
                 {{Error::LocalizedDescriptionKey, title},
                  {Error::LocalizedFailureReasonKey, sentences.join(QLatin1Char(' '))}});
}
