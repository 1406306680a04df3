#pragma once

#include <functional>
#include <memory>

class KivOperation2;
class KivStorage2;

// What the operations' CPU loops share, where they stand in for a program on
// a software renderer: which storages they work on, how many cores they take,
// and the run of a draw whose input covers its output texel for texel.
class KivPixelLoops {
public:
    // The whole worker pool: the user waits on these loops.
    static int cores();
    // Whether loops can read or write the storage's RAM pixels: RGBA8, not half-packed.
    static bool holdsBytes(const std::shared_ptr<KivStorage2>& storage);
    // Input 1 and the output locked in RAM (the output read too where a draw
    // clip keeps the rest of it), `prepare` run, then the operation's
    // processCore on every core, the output marked as drawn and kept in RAM.
    // False, with nothing drawn, where the two are not distinct storages of
    // bytes of one size or `prepare` says no: the program then draws instead.
    [[nodiscard]] static bool runTexelForTexel(KivOperation2& operation, const std::function<bool()>& prepare);
    // The operation's processCore on every core in two stages, `stage` set
    // for each: 0 where `preparing` (work whose rows stage 1 reads all over),
    // then 1; the output then marked as drawn. With `sharesPerCore` above 1
    // each stage is cut into that many shares a core, which the pool's
    // threads take as they come free: a thread the system holds back then
    // holds up no more than its share.
    static void runStages(KivOperation2& operation, int& stage, bool preparing, int sharesPerCore = 1);
};
