#include "bench/Limits.h"

#include <string>

#include "bench/Fail.h"

namespace Bench {

namespace {

// The library's own wait on a block mutex.
constexpr DWORD kMutexWaitMs = 50;

std::wstring MutexName(const wchar_t* word) {
    return L"trelwin_bench[" + std::to_wstring(::GetCurrentProcessId()) + L"]" + word;
}

}  // namespace

NamedMutex::NamedMutex(const wchar_t* word) : m_mutex(::CreateMutexW(nullptr, FALSE, MutexName(word).c_str())) {
    if (!m_mutex) Fail("CreateMutexW");
}

OrvikUtils::MutexHold NamedMutex::Wait() const { return OrvikUtils::WaitForMutex(m_mutex.get(), kMutexWaitMs); }

ModuleLock::ModuleLock(bool held) : m_held(held) {
    if (m_held) m_section.Initialize();
}

OrvikUtils::CriticalSectionHold ModuleLock::Hold() {
    return m_held ? m_section.Enter() : OrvikUtils::CriticalSectionHold();
}

RawLineWriter::RawLineWriter(ModuleLock& lock, const NamedMutex& mutex, std::wstring path, size_t lineBytes,
                             MutexPasses passes)
    : m_lock(lock), m_mutex(mutex), m_passes(passes), m_path(std::move(path)) {
    const size_t chars = lineBytes / sizeof(wchar_t);
    m_line.assign(chars > 2 ? chars - 2 : 0, L'x');
    m_line += L"\r\n";
}

void RawLineWriter::WriteLine() const {
    const auto hold = m_lock.Hold();
    const OrvikUtils::MutexHold mutexHold = m_mutex.Wait();
    if (!mutexHold) return;
    const OrvikUtils::MutexHold turn =
        m_passes == MutexPasses::kEnableTestAndTurn ? m_turn.Wait() : OrvikUtils::MutexHold();
    OrvikUtils::UniqueFile file;
    // Every line is really written: a line skipped at a busy file would flatter the limit.
    do {
        file.reset(
            ::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    } while (!file && ::GetLastError() == ERROR_SHARING_VIOLATION);
    if (file) {
        LARGE_INTEGER zero{};
        ::SetFilePointerEx(file.get(), zero, nullptr, FILE_END);
        DWORD written = 0;
        ::WriteFile(file.get(), m_line.data(), static_cast<DWORD>(m_line.size() * sizeof(wchar_t)), &written, nullptr);
    }
}

}  // namespace Bench
