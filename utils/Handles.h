// Owners for Windows handles, keys, views, critical sections and held locks,
// in the manner of WIL's unique_handle / unique_hkey. Each is the size of what it owns.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <utility>

#include "utils/ThreadSafety.h"

namespace OrvikUtils {

// unique_any: owns one value of a handle-like type and closes it with Close.
// Invalid() gives the "nothing owned" value (a function, since INVALID_HANDLE_VALUE
// is no constant a template argument can hold).
template <typename T, auto Close, T (*Invalid)()>
class UniqueAny {
public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : m_value(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : m_value(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    T get() const { return m_value; }
    explicit operator bool() const { return m_value != Invalid(); }
    T release() { return std::exchange(m_value, Invalid()); }
    void reset(T value = Invalid()) {
        T old = std::exchange(m_value, value);
        if (old != Invalid()) Close(old);
    }
    // For out-parameters of creation functions: closes what is held first.
    T* put() {
        reset();
        return &m_value;
    }

private:
    T m_value = Invalid();
};

namespace detail {
template <typename T>
constexpr T Null() {
    return nullptr;
}
inline HANDLE InvalidFileHandle() { return INVALID_HANDLE_VALUE; }
inline void CloseHandleValue(HANDLE h) { ::CloseHandle(h); }
inline void CloseKey(HKEY key) { ::RegCloseKey(key); }
inline void UnmapView(void* view) { ::UnmapViewOfFile(view); }
inline void FreeModuleHandle(HMODULE module) { ::FreeLibrary(module); }
inline void FreeLocal(HLOCAL memory) { ::LocalFree(memory); }
inline void FreeBstr(BSTR text) { ::SysFreeString(text); }
}  // namespace detail

using UniqueHandle = UniqueAny<HANDLE, detail::CloseHandleValue, detail::Null<HANDLE>>;
using UniqueFile = UniqueAny<HANDLE, detail::CloseHandleValue, detail::InvalidFileHandle>;
using UniqueKey = UniqueAny<HKEY, detail::CloseKey, detail::Null<HKEY>>;
using UniqueView = UniqueAny<void*, detail::UnmapView, detail::Null<void*>>;
using UniqueModule = UniqueAny<HMODULE, detail::FreeModuleHandle, detail::Null<HMODULE>>;
using UniqueLocal = UniqueAny<HLOCAL, detail::FreeLocal, detail::Null<HLOCAL>>;
using UniqueBstr = UniqueAny<BSTR, detail::FreeBstr, detail::Null<BSTR>>;

// Lock holds. Each owns one acquisition of a lock and gives it back when it ends, and is
// empty when the acquisition failed. Only the functions that acquire make them, marked
// [[nodiscard]], so no code pairs a release by hand.
class CriticalSection;
namespace detail {
inline void ReleaseMutexValue(HANDLE mutex) { ::ReleaseMutex(mutex); }
inline void LeaveSection(CriticalSection* section);
}  // namespace detail

using MutexHold = UniqueAny<HANDLE, detail::ReleaseMutexValue, detail::Null<HANDLE>>;
using CriticalSectionHold = UniqueAny<CriticalSection*, detail::LeaveSection, detail::Null<CriticalSection*>>;

// A recursive lock with explicit Initialize/Delete, because its owner decides when
// (the log module initialises it late and deletes it in its teardown).
class ORVIK_CAPABILITY("critical section") CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { Delete(); }

    void Initialize() {
        if (!m_initialized) {
            ::InitializeCriticalSection(&m_section);
            m_initialized = true;
        }
    }
    void Delete() {
        if (m_initialized) {
            ::DeleteCriticalSection(&m_section);
            m_initialized = false;
        }
    }
    bool IsInitialized() const { return m_initialized; }
    // Tells the thread-safety analysis that the calling thread holds the section, where it
    // cannot follow the hold (inside a function called with it held, such as a lambda).
    void AssertHeld() const ORVIK_ASSERT_CAPABILITY(this) {}

    // Enters the section (again, on the thread that holds it); the hold leaves it.
    [[nodiscard]] CriticalSectionHold Enter() {
        ::EnterCriticalSection(&m_section);
        return CriticalSectionHold(this);
    }

private:
    friend void detail::LeaveSection(CriticalSection* section);
    friend class ConditionVariable;
    void Leave() { ::LeaveCriticalSection(&m_section); }

    CRITICAL_SECTION m_section{};
    bool m_initialized = false;
};

inline void detail::LeaveSection(CriticalSection* section) { section->Leave(); }

// A hold of a critical section that the thread-safety analysis follows (utils/ThreadSafety.h):
// the section is entered for the hold's life.
class ORVIK_SCOPED_CAPABILITY CriticalSectionScope {
public:
    explicit CriticalSectionScope(CriticalSection& section) ORVIK_ACQUIRE(section) ORVIK_NO_THREAD_SAFETY_ANALYSIS
        : m_hold(section.Enter()) {}
    ~CriticalSectionScope() ORVIK_RELEASE() ORVIK_NO_THREAD_SAFETY_ANALYSIS {}
    CriticalSectionScope(const CriticalSectionScope&) = delete;
    CriticalSectionScope& operator=(const CriticalSectionScope&) = delete;
    const CriticalSectionHold& Hold() const { return m_hold; }

private:
    CriticalSectionHold m_hold;
};

// Threads waiting, under a critical section, for a state it guards to change. Needs no
// teardown.
class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // With `hold` a live hold of `section`: gives the section up while it sleeps, and has it
    // again when it wakes (as the hold says). Wakes may come without a change: test again.
    void Sleep(CriticalSection& section, const CriticalSectionHold& hold) {
        if (hold.get() == &section) ::SleepConditionVariableCS(&m_variable, &section.m_section, INFINITE);
    }
    void Sleep(CriticalSection& section, const CriticalSectionScope& scope) { Sleep(section, scope.Hold()); }
    void WakeAll() { ::WakeAllConditionVariable(&m_variable); }

private:
    CONDITION_VARIABLE m_variable = CONDITION_VARIABLE_INIT;
};

// Waits up to timeoutMs; the hold is empty unless the wait gave WAIT_OBJECT_0. An
// abandoned mutex counts as failed, but that wait owns it: it is given back at once, else
// it would stay held by this thread and every other waiter would time out from then on.
[[nodiscard]] inline MutexHold WaitForMutex(HANDLE mutex, DWORD timeoutMs) {
    if (!mutex) return MutexHold();
    const DWORD result = ::WaitForSingleObject(mutex, timeoutMs);
    if (result == WAIT_ABANDONED) ::ReleaseMutex(mutex);
    return result == WAIT_OBJECT_0 ? MutexHold(mutex) : MutexHold();
}

// For a mutex that only orders turns between writers, not one that guards shared memory: an
// abandoned mutex (its holder ended mid-turn) is had like a free one, since nothing the dead
// holder left half done can be mended by waiting. Empty when the wait timed out or failed.
[[nodiscard]] inline MutexHold WaitForTurn(HANDLE mutex, DWORD timeoutMs) {
    if (!mutex) return MutexHold();
    const DWORD result = ::WaitForSingleObject(mutex, timeoutMs);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? MutexHold(mutex) : MutexHold();
}

}  // namespace OrvikUtils
