#include "tools/faxbulk/ChannelSession.h"

#include <cstdio>
#include <cstring>

#include "devices/PortName.h"
#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ByteText.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/faxbulk/OpenFailure.h"
#include "tools/faxbulk/Usage.h"
#include "tools/faxbulk/ProgressBar.h"
#include "utils/Handles.h"

namespace FaxBulk {

namespace {

const size_t kPiece = 4096;
const size_t kLargeTransfer = 16 * 1024;  // from this size on a progress bar is drawn
// A device that answers an empty read at once (the loop device; the DLL leaves the wait
// to the device) is asked again after this pause, not in a busy loop.
const DWORD kEmptyReadPauseMs = 50;

int Fail(int code, const std::string& message) {
    fprintf(stderr, "faxbulk: %s\n", message.c_str());
    return code;
}

// What is wrong with a name of the reference devices, as the device library would judge
// it; empty for a good name.
std::string PortNameProblem(const std::string& port) {
    Devices::PortTarget target;
    Devices::PortNameProblem problem = Devices::CheckPortName(Tools::Utf8ToWide(port).c_str(), &target);
    return Tools::WideToUtf8(Devices::DescribePortNameProblem(problem));
}

// After an empty read that took less than the pause, the pause, within the
// `remainingMs` of the read.
void PauseAfterQuickEmptyRead(DWORD tookMs, DWORD remainingMs) {
    if (tookMs >= kEmptyReadPauseMs) return;
    Sleep(kEmptyReadPauseMs < remainingMs ? kEmptyReadPauseMs : remainingMs);
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::vector<char>& content, std::string& error) {
    OrvikUtils::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    bool ok = file && GetFileSizeEx(file.get(), &size) && size.QuadPart <= 0x7FFFFFFF;
    if (ok) {
        content.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = content.empty() ||
             (ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &got, nullptr) &&
              got == content.size());
    }
    if (!ok) error = "cannot read " + Tools::WideToUtf8(path) + ": " + Tools::SystemErrorText(GetLastError());
    return ok;
}

ChannelSession::~ChannelSession() {
    if (m_open) m_bulk.CloseBulk();
}

int ChannelSession::Open(const std::string& port) {
    std::string problem = PortNameProblem(port);
    if (!problem.empty()) {
        Fail(kExitOpen, "cannot open port \"" + port + "\": " + problem);
        // A bare word may have been meant as a command.
        if (port.find(':') == std::string::npos) Fail(kExitOpen, "\"" + port + "\" is no command either" + kSeeHelp);
        return kExitOpen;
    }
    m_open = true;  // a failed open may still leave objects that CloseBulk gives back
    SetLastError(0);
    if (!m_bulk.OpenBulk(port.c_str()))
        return Fail(kExitOpen, "cannot open port \"" + port + "\": " + OpenFailureText(GetLastError()));
    printf("open %s: ok\n", port.c_str());
    return kExitOk;
}

int ChannelSession::CheckStop(const std::string& what, size_t bytes) const {
    if (!m_stop.Raised()) return kExitOk;
    return Fail(kExitInterrupted, std::string("interrupted (") + m_stop.Why() + ") after " + what + " " +
                                      std::to_string(bytes) + " bytes");
}

int ChannelSession::WriteAll(const char* data, size_t length, ProgressBar* progress, size_t base) {
    size_t done = 0;
    while (done < length) {
        if (int code = CheckStop("writing", base + done)) return code;
        TrelCount count = static_cast<TrelCount>(length - done < kPiece ? length - done : kPiece);
        if (!m_bulk.WriteBulk(data + done, &count)) {
            return Fail(kExitWrite, "write failed after " + std::to_string(base + done) + " bytes");
        }
        if (count == 0) {
            return Fail(kExitWrite, "the device took no more bytes after " + std::to_string(base + done));
        }
        done += count;
        if (progress) progress->Update(base + done);
    }
    return kExitOk;
}

int ChannelSession::Send(const std::string& bytes) {
    int code = WriteAll(bytes.data(), bytes.size(), nullptr, 0);
    if (code == kExitOk) printf("sent %zu bytes: \"%s\"\n", bytes.size(), EscapeForDisplay(bytes).c_str());
    return code;
}

int ChannelSession::SendFile(const std::wstring& path) {
    std::vector<char> content;
    std::string error;
    if (!ReadWholeFile(path, content, error)) return Fail(kExitFile, error);
    ProgressBar bar("send", content.size());
    int code = WriteAll(content.data(), content.size(), content.size() >= kLargeTransfer ? &bar : nullptr, 0);
    if (content.size() >= kLargeTransfer) bar.Finish();
    if (code == kExitOk) printf("sent file %s: %zu bytes\n", Tools::WideToUtf8(path).c_str(), content.size());
    return code;
}

int ChannelSession::ReadExactly(char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        if (int code = CheckStop("reading", done)) return code;
        TrelCount count = static_cast<TrelCount>(length - done);
        if (!m_bulk.ReadBulk(data + done, &count)) return Fail(kExitRead, "read failed");
        if (count == 0) return Fail(kExitRead, "no echo arrived within the read time-out");
        done += count;
    }
    return kExitOk;
}

int ChannelSession::EchoFile(const std::wstring& path) {
    std::vector<char> content;
    std::string error;
    if (!ReadWholeFile(path, content, error)) return Fail(kExitFile, error);
    ProgressBar bar("echo", content.size());
    std::vector<char> echo(kPiece);
    for (size_t done = 0; done < content.size();) {
        size_t piece = content.size() - done < kPiece ? content.size() - done : kPiece;
        int code = WriteAll(content.data() + done, piece, nullptr, done);
        if (code == kExitOk) code = ReadExactly(echo.data(), piece);
        if (code != kExitOk) return code;
        if (memcmp(echo.data(), content.data() + done, piece) != 0) {
            return Fail(kExitMismatch, "the echo differs from the data sent at offset " + std::to_string(done));
        }
        done += piece;
        bar.Update(done);
    }
    bar.Finish();
    printf("echoed file %s: %zu bytes sent and received back unchanged\n", Tools::WideToUtf8(path).c_str(),
           content.size());
    return kExitOk;
}

int ChannelSession::Read(unsigned long milliseconds) {
    std::string received;
    char buffer[kPiece];
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        if (m_stop.Raised()) break;
        TrelCount count = sizeof(buffer);
        const DWORD asked = GetTickCount();
        if (!m_bulk.ReadBulk(buffer, &count)) {
            return Fail(kExitRead,
                        "read failed after " + std::to_string(received.size()) + " bytes (peer closed or line gone)");
        }
        if (count == 0 && !received.empty()) break;
        received.append(buffer, count);
        const DWORD elapsed = GetTickCount() - start;
        if (count == 0 && elapsed < milliseconds)
            PauseAfterQuickEmptyRead(GetTickCount() - asked, milliseconds - elapsed);
    }
    printf("read %zu bytes: \"%s\"\n", received.size(), EscapeForDisplay(received).c_str());
    return CheckStop("reading", received.size());
}

int ChannelSession::Available() {
    printf("available: %lu bytes\n", static_cast<unsigned long>(m_bulk.BytesAvailable()));
    return kExitOk;
}

int ChannelSession::Flush() {
    printf("flush: %s\n", m_bulk.FlushBulk() ? "pending input drained" : "nothing was pending");
    return kExitOk;
}

int ChannelSession::Close() {
    if (m_open) m_bulk.CloseBulk();
    m_open = false;
    printf("close: ok\n");
    return kExitOk;
}

}  // namespace FaxBulk
