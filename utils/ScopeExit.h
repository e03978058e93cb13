// Runs a function when the scope ends, however it ends: for the small "put it back" and
// "give it up" steps that have no handle type of their own.
#pragma once
#include <utility>

namespace OrvikUtils {

template <typename Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action m_action;
};

}  // namespace OrvikUtils
