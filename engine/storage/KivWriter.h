#pragma once

#include "engine/storage/KivSampler.h"

// A sampler made only to write pixels (and read them back without interpolation).
class KivWriter : public KivSampler {
public:
    static std::shared_ptr<KivWriter> initWithStorage(KivStorage2& storage) { return makeSampler<KivWriter>(storage); }

protected:
    void commonInit() override {}
    const char* className() const override { return "KivWriter"; }
    friend class KivSampler;
};
