#include "logging/SharedFiles.h"

#include <cwchar>

namespace OrvikLogging {

namespace {

inline constexpr wchar_t kFileMutexPrefix[] = L"Local\\TrelwinLogFileMutex-";
constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr int kHashDigits = 16;

// The path as every writer of the file spells it: full, and in one letter case.
std::wstring NormalisedPath(const wchar_t* path) {
    wchar_t full[MAX_PATH] = {};
    const DWORD length = ::GetFullPathNameW(path, MAX_PATH, full, nullptr);
    std::wstring normal = length > 0 && length < MAX_PATH ? std::wstring(full, length) : std::wstring(path);
    if (!normal.empty()) {
        ::LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, normal.c_str(), static_cast<int>(normal.size()), &normal[0],
                       static_cast<int>(normal.size()));
    }
    return normal;
}

uint64_t HashOfText(const std::wstring& text) {
    uint64_t hash = kFnvOffsetBasis;
    for (wchar_t c : text) {
        const uint16_t unit = static_cast<uint16_t>(c);
        hash = (hash ^ (unit & 0xFFu)) * kFnvPrime;
        hash = (hash ^ (unit >> 8)) * kFnvPrime;
    }
    return hash;
}

}  // namespace

std::wstring MakeFileDigits(const wchar_t* path) {
    static constexpr wchar_t kHexDigits[] = L"0123456789abcdef";
    const uint64_t hash = HashOfText(NormalisedPath(path ? path : L""));
    std::wstring digits;
    for (int digit = kHashDigits - 1; digit >= 0; --digit) digits += kHexDigits[(hash >> (4 * digit)) & 0xFu];
    return digits;
}

std::wstring MakeFileMutexName(const wchar_t* path) { return kFileMutexPrefix + MakeFileDigits(path); }

CSharedFiles::Entry& CSharedFiles::EntryFor(const wchar_t* path) {
    // Found by the path as given, so a line costs no name making.
    for (Entry& entry : m_entries) {
        if (entry.mutex && entry.path == path) return entry;
    }
    // The mutex's and the ring's own calls must not leave their errors behind for an open's report.
    const DWORD lastError = ::GetLastError();
    // One entry per file, whatever the spelling (the configured name, then the resolved path):
    // a second one would count this copy twice among the file's writers.
    std::wstring digits = MakeFileDigits(path);
    for (Entry& entry : m_entries) {
        if (entry.mutex && entry.digits == digits) {
            entry.path = path;
            ::SetLastError(lastError);
            return entry;
        }
    }
    Entry& replaced = m_entries[m_nextReplaced];
    m_nextReplaced = (m_nextReplaced + 1) % kKeptFiles;
    replaced.ring.Close();
    replaced.mutex.reset(::CreateMutexW(nullptr, FALSE, (kFileMutexPrefix + digits).c_str()));
    replaced.path = replaced.mutex ? path : L"";
    replaced.digits = replaced.mutex ? std::move(digits) : std::wstring();
    if (replaced.mutex) replaced.ring.Open(replaced.digits);
    ::SetLastError(lastError);
    return replaced;
}

CSharedFile CSharedFiles::Shared(const wchar_t* path) {
    Entry& entry = EntryFor(path);
    return CSharedFile{entry.mutex.get(), entry.ring.IsOpen() ? &entry.ring : nullptr};
}

bool CSharedFiles::Alone(const wchar_t* path) {
    const Entry& entry = EntryFor(path);
    return entry.ring.IsOpen() && entry.ring.Alone();
}

OrvikUtils::MutexHold CSharedFiles::LockFileIfShared(const wchar_t* path) {
    return Alone(path) ? OrvikUtils::MutexHold() : LockFile(path);
}

OrvikUtils::MutexHold CSharedFiles::LockFile(const wchar_t* path) {
    const DWORD lastError = ::GetLastError();
    OrvikUtils::MutexHold hold = OrvikUtils::WaitForTurn(MutexFor(path), kFileMutexWaitMs);
    ::SetLastError(lastError);
    return hold;
}

void CSharedFiles::Clear() {
    for (Entry& entry : m_entries) {
        entry.ring.Close();
        entry.mutex.reset();
        entry.path.clear();
        entry.digits.clear();
    }
    m_nextReplaced = 0;
}

}  // namespace OrvikLogging
