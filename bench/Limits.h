// The limits the library is measured against: what the design makes unavoidable.
#pragma once
#include <windows.h>

#include <string>

#include "utils/Handles.h"

namespace Bench {

// A named mutex of this process, waited for and released the way the enable test does.
class NamedMutex {
public:
    // Named after this process and the given word.
    explicit NamedMutex(const wchar_t* word = L"LimitLock");
    // The wait the library makes; the hold releases the mutex.
    [[nodiscard]] OrvikUtils::MutexHold Wait() const;
    // One wait and one release: the cost of one enable test.
    void Pass() const { const OrvikUtils::MutexHold hold = Wait(); }

private:
    OrvikUtils::UniqueHandle m_mutex;
};

// The module's lock as a limit models it. The library holds its module's lock, a
// critical section, from the enable test to the last output of a line, so threads of
// one module never test or write side by side; a limit that holds it likewise shows
// what that rule costs, one that leaves it out shows the waits alone.
class ModuleLock {
public:
    explicit ModuleLock(bool held);
    // The lock entered for the life of the hold; an empty hold when the limit leaves it out.
    [[nodiscard]] OrvikUtils::CriticalSectionHold Hold();
    bool Held() const { return m_held; }

private:
    bool m_held;
    OrvikUtils::CriticalSection m_section;
};

// One enable test: under the module lock (when the limit holds it) one wait and one
// release of the named mutex.
inline void PassEnableTest(ModuleLock& lock, const NamedMutex& mutex) {
    const auto hold = lock.Hold();
    mutex.Pass();
}

// The named-mutex passes a raw line writer pays per line: the enable test's alone (a file
// that one copy writes by itself), or that and the file's turn (writers of one file take
// turns). A pass is a wineserver round trip under Wine, which the bench measures here
// (--breakdown) rather than assumes.
enum class MutexPasses { kEnableTest, kEnableTestAndTurn };

// A writer that never holds the file open: per line, under the module lock when the
// limit holds it, it takes the mutex once (the enable test's), then, with
// kEnableTestAndTurn, the file's turn (a named mutex of its own), opens the file without
// sharing (again at once while another thread has it), appends the line's bytes, closes
// it and gives the turn and the mutex back.
class RawLineWriter {
public:
    RawLineWriter(ModuleLock& lock, const NamedMutex& mutex, std::wstring path, size_t lineBytes, MutexPasses passes);
    void WriteLine() const;

private:
    ModuleLock& m_lock;
    const NamedMutex& m_mutex;
    NamedMutex m_turn{L"LimitTurn"};
    MutexPasses m_passes;
    std::wstring m_path;
    std::wstring m_line;
};

}  // namespace Bench
