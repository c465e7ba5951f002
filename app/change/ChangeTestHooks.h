#pragma once
// Hooks for tests of the change pipeline, apart from its interface: a test may play another program
// writing into a font between two steps, or a run killed at any step.

#include "FontChange.h"

#include <functional>
#include <string>

namespace quillmark {

// Calls hook with each font's path as its change reaches each step (TChangeStep), for the fonts
// still in the change at that step. An empty function takes it away. Off unless set.
void RunAtChangeStepForTests(std::function<void(TChangeStep step, const std::string& fontPath)> hook);

// The same for the life of a scope.
class TChangeStepHookForTests {
public:
    explicit TChangeStepHookForTests(std::function<void(TChangeStep step, const std::string& fontPath)> hook)
    {
        RunAtChangeStepForTests(std::move(hook));
    }
    ~TChangeStepHookForTests() { RunAtChangeStepForTests({}); }
    TChangeStepHookForTests(const TChangeStepHookForTests&) = delete;
    TChangeStepHookForTests& operator=(const TChangeStepHookForTests&) = delete;
};

} // namespace quillmark
