// A request from another thread (a console's control handler, a service stopping) that a
// session stop waiting and end cleanly. It names why, for the session's summary; the text is
// a constant that outlives every session.
#pragma once
#include <atomic>

namespace Fax {

class StopSignal {
public:
    void Raise(const char* why) noexcept {
        const char* none = nullptr;
        m_why.compare_exchange_strong(none, why);
    }
    bool Raised() const noexcept { return m_why.load() != nullptr; }
    // What Raise was given first; null before.
    const char* Why() const noexcept { return m_why.load(); }

private:
    std::atomic<const char*> m_why{nullptr};
};

}  // namespace Fax
