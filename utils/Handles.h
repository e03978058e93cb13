// Owners for Windows handles, keys, views, critical sections and held locks,
// in the manner of WIL's unique_handle / unique_hkey. Each is the size of what it owns.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <utility>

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
constexpr T Null() { return nullptr; }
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

// A recursive lock with explicit Initialize/Delete, because its owner decides when
// (the log module initialises it late and deletes it in its teardown).
class CriticalSection {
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
    void Enter() { ::EnterCriticalSection(&m_section); }
    void Leave() { ::LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section{};
    bool m_initialized = false;
};

// Holds a critical section for the life of the guard.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;
    ~CriticalSectionGuard() { m_section.Leave(); }

private:
    CriticalSection& m_section;
};

// Holds a mutex that a wait returned WAIT_OBJECT_0 for; releases it at scope end.
class MutexReleaser {
public:
    MutexReleaser() = default;
    explicit MutexReleaser(HANDLE mutex) : m_mutex(mutex) {}
    MutexReleaser(const MutexReleaser&) = delete;
    MutexReleaser& operator=(const MutexReleaser&) = delete;
    ~MutexReleaser() {
        if (m_mutex) ::ReleaseMutex(m_mutex);
    }

private:
    HANDLE m_mutex = nullptr;
};

// Waits up to timeoutMs; true when the wait gave WAIT_OBJECT_0. An abandoned mutex
// counts as failed, but that wait owns it: it is given back at once, else it would stay
// held by this thread and every other waiter would time out from then on.
inline bool WaitForMutex(HANDLE mutex, DWORD timeoutMs) {
    if (!mutex) return false;
    const DWORD result = ::WaitForSingleObject(mutex, timeoutMs);
    if (result == WAIT_ABANDONED) ::ReleaseMutex(mutex);
    return result == WAIT_OBJECT_0;
}

}  // namespace OrvikUtils
