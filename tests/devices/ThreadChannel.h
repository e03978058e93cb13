// The calling thread's channel of trelwinfax32.dll for a test: closed at scope end,
// with helpers that move text.
#pragma once
#include <string>

#include "trelwinfax32.h"

namespace DeviceTests {

class ThreadChannel {
public:
    explicit ThreadChannel(const std::string& port) : m_opened(OpenBulk(port.c_str()) != 0) {}
    ThreadChannel(const ThreadChannel&) = delete;
    ThreadChannel& operator=(const ThreadChannel&) = delete;
    ~ThreadChannel() { CloseBulk(); }

    bool Opened() const { return m_opened; }

    // The count WriteBulk reports, or -1 when it returns false.
    long Write(const std::string& bytes) {
        TrelCount length = static_cast<TrelCount>(bytes.size());
        return WriteBulk(bytes.data(), &length) ? static_cast<long>(length) : -1;
    }

    // One ReadBulk of up to capacity bytes; false when ReadBulk returns false.
    bool ReadOnce(std::string& received, size_t capacity = 4096) {
        std::string buffer(capacity, '\0');
        TrelCount length = static_cast<TrelCount>(capacity);
        bool ok = ReadBulk(&buffer[0], &length) != 0;
        received = buffer.substr(0, length);
        return ok;
    }

    // Reads until the text holds expected or a read brings nothing (or fails).
    std::string ReadUntil(const std::string& expected) {
        std::string all, piece;
        while (all.find(expected) == std::string::npos && ReadOnce(piece) && !piece.empty()) all += piece;
        return all;
    }

private:
    bool m_opened;
};

// BytesAvailable (which waits up to 200 ms) until it reports at least want bytes, or
// patience runs out.
inline TrelCount AvailableAtLeast(TrelCount want, int patience = 25) {
    TrelCount available = 0;
    for (int i = 0; i < patience && available < want; ++i) available = BytesAvailable();
    return available;
}

}  // namespace DeviceTests
