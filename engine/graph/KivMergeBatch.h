#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class KivGraphProcessor;
class KivOperation2;
class KivStorage2;

// CPU merges of many tiles run together. While a batch is open on the main
// thread, a merge by the batch's operation whose output holds its pixels in RAM
// queues its bands of rows here instead of running them
// (KivDabRasterizer::mergeOfOperation), and the batch runs every queued band
// in one pass over the worker pool when asked or when it closes: a commit of many tiles then waits for the pool once
// rather than once a tile. What a queued merge holds (its output's lock, the
// locks keeping its inputs' pixels where they are) goes when it has run.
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
    // Runs what is queued and closes the batch.
    ~KivMergeBatch();
    KivMergeBatch(const KivMergeBatch&) = delete;
    KivMergeBatch& operator=(const KivMergeBatch&) = delete;

    // The batch open on the shared processor when called on the main thread; null otherwise.
    static KivMergeBatch* openOnThisThread();

    // Whether the operation's merges wait for the batch's pass.
    bool letsWait(const KivOperation2& operation) const { return &operation == operation_; }
    // Queues `bands` bands of rows, `band(i)` merging band i on any worker;
    // `held` is kept until they have run. The output and the inputs say what
    // the merge writes and reads.
    void queue(const KivStorage2* output, std::vector<const KivStorage2*> inputs, std::size_t bands,
               std::function<void(std::size_t)> band, std::shared_ptr<void> held);
    // Runs every queued band, then lets go of what the merges held.
    void run();
    // Runs the queue first when a merge writing the output and reading the
    // inputs at once would depend on it.
    void runBefore(const KivStorage2* output, const std::vector<const KivStorage2*>& inputs);
    bool isEmpty() const { return merges_.empty(); }

private:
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
    KivMergeBatch* previous_ = nullptr;
    std::vector<Queued> merges_;
};
