// What every copy of this library, in any process of the session and any module, shares for
// one log file: the file's mutex and its line ring (LineRing.h). A copy that is not the file's
// only writer holds the file's mutex while it opens, writes and closes the file, so copies
// never meet each other's exclusive open: the open's retry and the unwritten lines stay for
// files held by other programs. The mutex is named after the file's full path, normalised and
// hashed into a fixed length; the ring by the same hash, and it counts the copies that write
// the file.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "logging/LineRing.h"
#include "utils/Handles.h"

namespace OrvikLogging {

// How long a writer waits for a file's mutex before it opens the file without it (and so
// retries and keeps its lines unwritten as it would against another program). The mutex is
// held for one open, the lines' writes and the close, or the open's own retry window at most,
// while another program holds the file.
constexpr DWORD kFileMutexWaitMs = 120;

// "Local\TrelwinLogFileMutex-" and 16 hexadecimal digits: the 64-bit FNV-1a hash of the
// path's UTF-16 code units after GetFullPathNameW and lower-casing (invariant locale).
// The same file named in other letter case, or relative to the current folder, gives the
// same name; every copy of the library must make it this way.
std::wstring MakeFileMutexName(const wchar_t* path);
// The 16 hexadecimal digits alone, which also name the file's line ring (LineRing.h).
std::wstring MakeFileDigits(const wchar_t* path);

// One file's mutex and ring, as this copy holds them.
struct CSharedFile {
    HANDLE mutex = nullptr;     // null when the mutex could not be made
    CLineRing* ring = nullptr;  // null when the ring could not be mapped
};

// The mutexes and rings of the files a module writes, kept open between lines (a mutex
// handle and the ring's mapping, never the file). Not thread-safe: used with the module's
// writer's turn held.
class CSharedFiles {
public:
    CSharedFiles() = default;
    CSharedFiles(const CSharedFiles&) = delete;
    CSharedFiles& operator=(const CSharedFiles&) = delete;

    // The file's mutex, held for the life of the hold; empty when it was not had within
    // kFileMutexWaitMs or could not be made. An abandoned mutex is had.
    [[nodiscard]] OrvikUtils::MutexHold LockFile(const wchar_t* path);
    // The file's mutex when another copy writes the file too; empty at once when this copy
    // is the file's only writer, whose exclusive open alone keeps its lines whole.
    [[nodiscard]] OrvikUtils::MutexHold LockFileIfShared(const wchar_t* path);
    // The file's mutex and ring. Both are made when the file is first asked for, so that
    // from before its first line this copy counts among the file's writers.
    CSharedFile Shared(const wchar_t* path);
    // This copy is the only one attached to the file's ring: its lines need neither the
    // file's mutex nor the ring. False when the ring could not be mapped.
    bool Alone(const wchar_t* path);
    void Clear();

private:
    static constexpr size_t kKeptFiles = 8;
    struct Entry {
        std::wstring path;    // as the writer was last given it
        std::wstring digits;  // the file's, however it is spelt (MakeFileDigits)
        OrvikUtils::UniqueHandle mutex;
        CLineRing ring;
    };
    Entry& EntryFor(const wchar_t* path);
    HANDLE MutexFor(const wchar_t* path) { return EntryFor(path).mutex.get(); }

    Entry m_entries[kKeptFiles];
    size_t m_nextReplaced = 0;
};

}  // namespace OrvikLogging
