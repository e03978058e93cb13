// The --capture file: every byte to and from the modem with the time it passed
// (docs/capture-format.md). One writer per session; records go out as they come, so a
// session that ends badly still leaves what happened up to then.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace Fax {

enum class CaptureDirection : char { ToModem = 'T', FromModem = 'R' };

class CaptureWriter {
public:
    static constexpr char kMagic[] = "TWFCAP1\n";
    static constexpr size_t kMagicSize = 8;
    static constexpr size_t kRecordHeaderSize = 8 + 1 + 4;

    // Creates (or replaces) the file at a UTF-8 path and writes the magic; false with a
    // message in error when that fails.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return static_cast<bool>(m_file); }
    // One record stamped now; nothing when the file is not open. After a failed write the
    // writer stops (Failed() tells), the session goes on.
    void Record(CaptureDirection direction, const uint8_t* data, size_t size);
    void RecordAt(uint64_t micros, CaptureDirection direction, const uint8_t* data, size_t size);
    bool Failed() const { return m_failed; }

private:
    bool WriteAll(const void* data, size_t size);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_file;
    bool m_failed = false;
};

}  // namespace Fax
