// Turns between writers of one log file. Every copy of this library, in any process of
// the session and any module, waits for the file's turn before it opens the file, so our
// own writers never meet each other's exclusive open: the open's retry and the queue stay
// for files held by other programs. The turn is a named mutex whose name is made from the
// file's full path, normalised and hashed into a fixed length.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "logging/LineRing.h"
#include "utils/Handles.h"

namespace OrvikLogging {

// How long a writer waits for a file's turn before it opens the file without one (and so
// retries and queues as it would against another program). A turn lasts one open, the
// lines' writes and the close, or the open's own retry window at most, while another
// program holds the file.
constexpr DWORD kFileTurnWaitMs = 120;

// "Local\TrelwinLogFileTurn-" and 16 hexadecimal digits: the 64-bit FNV-1a hash of the
// path's UTF-16 code units after GetFullPathNameW and lower-casing (invariant locale).
// The same file named in other letter case, or relative to the current folder, gives the
// same name; every copy of the library must make it this way.
std::wstring MakeFileTurnName(const wchar_t* path);
// The 16 hexadecimal digits alone, which also name the file's line ring (LineRing.h).
std::wstring MakeFileDigits(const wchar_t* path);

// What every copy of the library shares for one file: its turn and its ring of lines.
struct CSharedFile {
    HANDLE turn = nullptr;     // null when the mutex could not be made
    CLineRing* ring = nullptr;  // null when the ring could not be mapped
};

// The named mutexes of the files a module writes, kept open between lines (a mutex
// handle and the ring's mapping, never the file). Not thread-safe: used under the module's writer lock.
class CFileTurns {
public:
    CFileTurns() = default;
    CFileTurns(const CFileTurns&) = delete;
    CFileTurns& operator=(const CFileTurns&) = delete;

    // The file's turn, held for the life of the hold; empty when it was not had within
    // kFileTurnWaitMs or the mutex could not be made. An abandoned turn is had.
    [[nodiscard]] OrvikUtils::MutexHold Take(const wchar_t* path);
    // The file's turn when another copy writes the file too; empty at once when this copy
    // is the file's only writer, whose exclusive open alone keeps its lines whole.
    [[nodiscard]] OrvikUtils::MutexHold TakeIfShared(const wchar_t* path);
    // The file's turn and ring. Both are made when the file is first asked for, so that from
    // before its first line this copy counts among the file's writers.
    CSharedFile Shared(const wchar_t* path);
    // This copy is the only one attached to the file's ring: its lines need neither the
    // file's turn nor the ring. False when the ring could not be mapped.
    bool Alone(const wchar_t* path);
    void Clear();

private:
    static constexpr size_t kKeptTurns = 8;
    struct Entry {
        std::wstring path;  // as the writer was given it
        OrvikUtils::UniqueHandle mutex;
        CLineRing ring;
    };
    Entry& EntryFor(const wchar_t* path);
    HANDLE MutexFor(const wchar_t* path) { return EntryFor(path).mutex.get(); }

    Entry m_entries[kKeptTurns];
    size_t m_nextReplaced = 0;
};

}  // namespace OrvikLogging
