#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class KivGraphProcessor;
class KivNode3;
class KivOperation2;
class KivStorage2;

// CPU merges of many tiles run together. While a batch is open on the main
// thread, a merge it lets wait whose output holds its pixels in RAM queues its
// bands of rows here instead of running them
// (KivDabRasterizer::mergeOfOperation), and the batch runs every queued band
// in one pass over the worker pool when asked or when it closes: a commit of
// many tiles, or a recomposite of many dirty tiles, then waits for the pool
// once rather than once a tile. What a queued merge holds (its output's lock,
// the locks keeping its inputs' pixels where they are) goes when it has run.
//
// A batch lets wait either the merges of one operation (a stroke's commit), or
// the merges laid straight into the tiles of one node that the graph processor
// is making (a pass over that node's dirty tiles): nothing in the walk of a
// tile reads that tile after its last merge, so the merge can wait for the end
// of the pass.
//
// A merge that reads what a queued one writes, or writes what a queued one
// reads or writes, first runs the queue, so that such merges keep their order.
// Whoever opens a batch holds the operation's outputs and runs the batch (or
// closes it) before reading them.
class KivMergeBatch {
public:
    // Opens the batch for the operation's merges on the processor until the
    // batch is destroyed (the batch open before it, if any, is open again then).
    KivMergeBatch(KivGraphProcessor& processor, const KivOperation2* operation);
    // Opens the batch for the merges laid straight into the node's tiles being
    // made by the processor, as `KivMergeBatch(processor, operation)` does.
    KivMergeBatch(KivGraphProcessor& processor, const KivNode3& maker);
    // Runs what is queued and closes the batch.
    ~KivMergeBatch();
    KivMergeBatch(const KivMergeBatch&) = delete;
    KivMergeBatch& operator=(const KivMergeBatch&) = delete;

    // The batch open on the shared processor when called on the main thread; null otherwise.
    static KivMergeBatch* openOnThisThread();

    // Whether the operation's merge into the output waits for the batch's pass.
    bool letsWait(const KivOperation2& operation, const KivStorage2& output) const;
    // Whether the batch is one for the tiles of a node being made (which may
    // then take the results of merges laid straight into them).
    bool makesTiles() const { return maker_ != nullptr; }
    // Queues `bands` bands of rows, `band(i)` merging band i on any worker;
    // `held` is kept until they have run. The output and the inputs say what
    // the merge writes and reads; `pixels`, the work of the merge in pixels
    // (KivBandRunner::helpersFor), sizes the pass.
    void queue(const KivStorage2* output, std::vector<const KivStorage2*> inputs, std::size_t bands, double pixels,
               std::function<void(std::size_t)> band, std::shared_ptr<void> held);
    // Runs every queued band, then lets go of what the merges held.
    void run();
    // Runs the queue first when a merge writing the output and reading the
    // inputs at once would depend on it.
    void runBefore(const KivStorage2* output, const std::vector<const KivStorage2*>& inputs);
    bool isEmpty() const { return merges_.empty(); }

private:
    KivMergeBatch(KivGraphProcessor& processor, const KivOperation2* operation, const KivNode3* maker);

    struct Queued {
        const KivStorage2* output = nullptr;
        std::vector<const KivStorage2*> inputs;
        std::size_t bands = 0;
        std::function<void(std::size_t)> band;
        std::shared_ptr<void> held;
    };
    // Whether a merge writing the output and reading the inputs depends on a queued one.
    bool dependsOnQueue(const KivStorage2* output, const std::vector<const KivStorage2*>& inputs) const;

    KivGraphProcessor& processor_;
    const KivOperation2* operation_ = nullptr;
    const KivNode3* maker_ = nullptr;
    KivMergeBatch* previous_ = nullptr;
    std::vector<Queued> merges_;
    double pixels_ = 0;
};
