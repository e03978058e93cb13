// The limits the library is measured against: what the design makes unavoidable.
#pragma once
#include <windows.h>

#include <string>

#include "utils/Handles.h"

namespace Bench {

// A named mutex of this process, waited for and released the way the enable test does.
class NamedMutex {
public:
    NamedMutex();
    bool Wait() const;
    void Release() const;
    // One wait and one release: the cost of one enable test.
    void Pass() const {
        if (Wait()) Release();
    }

private:
    OrvikUtils::UniqueHandle m_mutex;
};

// A writer that never holds the file open: per line it takes the mutex once, opens the
// file without sharing, appends the line's bytes, closes it and gives the mutex back.
class RawLineWriter {
public:
    RawLineWriter(const NamedMutex& mutex, std::wstring path, size_t lineBytes);
    void WriteLine() const;

private:
    const NamedMutex& m_mutex;
    std::wstring m_path;
    std::wstring m_line;
};

}  // namespace Bench
