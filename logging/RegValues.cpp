#include "logging/RegValues.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>

namespace OrvikLogging {

namespace {

constexpr DWORD kPathChars = MAX_PATH;

int CompareNames(const CBlockText& a, const wchar_t* b, size_t bLength) {
    size_t common = a.size() < bLength ? a.size() : bLength;
    int order = common ? std::wmemcmp(a.c_str(), b, common) : 0;
    if (order != 0) return order;
    if (a.size() == bLength) return 0;
    return a.size() < bLength ? -1 : 1;
}

}  // namespace

size_t CSourceFileMap::LowerBound(const wchar_t* name, size_t length) const {
    size_t low = 0;
    size_t high = m_entries.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (CompareNames(m_entries[middle]->name, name, length) < 0) low = middle + 1;
        else high = middle;
    }
    return low;
}

CSettingsRecord* CSourceFileMap::Find(const wchar_t* name, size_t length) const {
    size_t index = LowerBound(name, length);
    if (index < m_entries.size() && m_entries[index]->name.Equals(name, length)) return m_entries[index]->settings;
    return nullptr;
}

void CSourceFileMap::Store(const wchar_t* name, size_t length, CSettingsRecord* settings) {
    size_t index = LowerBound(name, length);
    if (index < m_entries.size() && m_entries[index]->name.Equals(name, length)) {
        m_entries[index]->settings = settings;
        return;
    }
    void* memory = ::HeapAlloc(::GetProcessHeap(), 0, sizeof(CSourceFileEntry));
    if (!memory) throw std::bad_alloc();
    CSourceFileEntry* entry = new (memory) CSourceFileEntry();
    try {
        entry->name.Assign(name, length);
        entry->settings = settings;
        m_entries.Insert(index, entry);
    } catch (...) {
        entry->~CSourceFileEntry();
        ::HeapFree(::GetProcessHeap(), 0, memory);
        throw;
    }
}

void CSourceFileMap::DeleteAll() {
    for (CSourceFileEntry* entry : m_entries) {
        delete entry->settings;
        entry->settings = nullptr;
    }
    for (CSourceFileEntry* entry : m_entries) {
        entry->~CSourceFileEntry();
        ::HeapFree(::GetProcessHeap(), 0, entry);
    }
    m_entries.Clear();
}

CRegValues::CRegValues() {
    wchar_t path[kPathChars] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, kPathChars);
    if (length >= kPathChars) path[kPathChars - 1] = L'\0';
    const wchar_t* fileName = ::PathFindFileNameW(path);
    executableFileName.Assign(fileName, std::wcslen(fileName));
}

CRegValues::~CRegValues() {
    sourceFiles.DeleteAll();
    for (CLogFileRecord* logFile : logFiles) delete logFile;
    logFiles.Clear();
    // The members go next, in reverse order: the reserved texts, the list's storage,
    // the map object, the spare indentation, the executable's name.
}

}  // namespace OrvikLogging
