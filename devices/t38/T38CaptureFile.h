// The T.38 capture a t38: port writes when its name asks for one (,capture=FILE): the file is
// made anew when the stream opens, every record written as it happens (T38Capture.h).
#pragma once
#include "../OwnedHandles.h"
#include "T38Capture.h"

namespace Devices {

class T38CaptureFile {
public:
    // False when the file cannot be made (the stream then fails to open).
    bool Start(const wchar_t* path, unsigned version);
    void Stop() { m_file.Reset(); }
    bool Active() const { return m_file.IsValid(); }
    void Write(unsigned char kind, unsigned short sequence, unsigned char flags, const unsigned char* ifp,
               unsigned short length);

private:
    unsigned long long NowUs();

    OwnedFile m_file;
    long long m_frequency = 0;
};

}  // namespace Devices
