#pragma once

#include "engine/graph/KivOperation2.h"

// Maps the rectangle of its plain storage (a RAM copy of the whole area, set
// by the filter) from rectangular to polar coordinates ("coordinateChange" 1)
// or back (2), on the CPU only, rows striped over at most three workers. Its
// input storages are not read: any output pixel may sample any point of the
// plain rectangle, bilinearly, with "edgeMode" deciding what lies beyond it.
// To polar, the angle about the rectangle's centre runs along its width and
// twice the radius (the height scaled to the width) along its height.
class KivPolarCoordinatesOperation : public KivOperationClass<KivPolarCoordinatesOperation> {
public:
    static constexpr int kMaxWorkers = 3;

    int edgeMode() const override;
    bool writesOutputOnTheCPU() const override { return true; }
    void processCPU() override;
    void processCore(int core, int cores) override;

protected:
    void init() override;

private:
    struct Pass {
        int mode = 1;
        double hw = 0, hh = 0, k = 1, width = 0, height = 0;
        double scale = 1;
        int offsetX = 0, offsetY = 0;
        int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    };
    Pass pass_;
};
