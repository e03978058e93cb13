// A capture's bytes from an open file (the caller keeps it open while reading).
#pragma once
#include <windows.h>

#include "fax/capture/CaptureReader.h"

namespace Fax::Capture {

class CaptureFileBytes : public CaptureBytes {
public:
    explicit CaptureFileBytes(HANDLE file) : m_file(file) {}
    bool ReadSome(void* into, size_t size, size_t& got, std::string& failure) override;

private:
    HANDLE m_file;
};

}  // namespace Fax::Capture
