/*
 * Turns dabs into plain values that can be compared as data or printed as text for comparison
 * between runs.
 */
#include "engine/brush/KivDabTrace.h"

#include "engine/brush/KivPaintStroke.h"
#include "engine/storage/KivStorage2.h"

void KivDabTrace::record(KivPaintStroke& dab) {
    // Comes first, so that the values read below are those the dab has once prepared.
    dab.prepareOutput();
    const auto& pixel = dab.pixelDouble();
    // A dab with no output storage is recorded with tip level 0.
    entries_.push_back(Entry{dab.rect(), dab.rectAngle(), dab.flow(), dab.maxFlow(), {pixel[0], pixel[1], pixel[2]},
                             dab.outputStorage() ? dab.outputStorage()->mipmapScale() : 0.0f});
}

void KivDabTrace::record(const std::vector<std::shared_ptr<KivPaintStroke>>& dabs) {
    for (const auto& dab : dabs) record(*dab);
}

QString KivDabTrace::text() const {
    QString text;
    for (const Entry& e : entries_)
        text += QString::asprintf("%.3f %.3f %.3f %.3f %.5f %.5f %.5f %.4f %.4f %.4f %.5f\n", e.rect.origin.x,
                                  e.rect.origin.y, e.rect.size.width, e.rect.size.height, double(e.angle),
                                  double(e.flow), double(e.maxFlow), e.color[0], e.color[1], e.color[2],
                                  double(e.tipLevel));
    return text;
}
