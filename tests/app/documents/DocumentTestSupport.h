#pragma once

#include "platform/Document.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace documenttests {

// Runs the file queue until the completion came; its success.
inline bool wait(const std::function<void(Document::Completion)>& start) {
    std::optional<bool> result;
    start([&result](bool success) { result = success; });
    MainQueue::shared().drain();
    EXPECT_TRUE(result.has_value());
    return result.value_or(false);
}

}  // namespace documenttests
