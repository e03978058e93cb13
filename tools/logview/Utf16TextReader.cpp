#include "tools/logview/Utf16TextReader.h"

#include "tools/common/DiskFile.h"
#include "tools/common/SystemErrorText.h"
#include "tools/logview/LogMarks.h"

namespace LogView {

namespace {

const DWORD kPieceBytes = 64 * 1024;
const size_t kSampleBytes = 4096;
const DWORD kFollowPollMs = 200;
const size_t kLongestLine = 64 * 1024;  // characters; a longer one is handed out in parts
const wchar_t kByteOrderMark = 0xFEFF;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

wchar_t UnitAt(const std::string& bytes, size_t unit) {
    return static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * unit]) |
                                (static_cast<unsigned char>(bytes[2 * unit + 1]) << 8));
}

}  // namespace

// What must be waiting before a piece can be handed out: the sample the first check reads,
// then one character, or two units where the first is a high surrogate held back for its
// pair (a piece never ends inside one).
size_t Utf16TextReader::BytesWanted() const {
    if (!m_checked) return kSampleBytes;
    return m_bytes.size() >= 2 && IsHighSurrogate(UnitAt(m_bytes, 0)) ? 4 : 2;
}

bool Utf16TextReader::Fill() {
    size_t kept = m_bytes.size();
    m_bytes.resize(kept + kPieceBytes);
    DWORD got = 0;
    if (!ReadFile(m_file.get(), &m_bytes[kept], kPieceBytes, &got, nullptr)) {
        m_bytes.resize(kept);
        m_failure = "read failed: " + Tools::SystemErrorText(GetLastError());
        return false;
    }
    m_bytes.resize(kept + got);
    m_position += got;
    if (got == 0) m_atEnd = true;
    return true;
}

// A log is written as UTF-16LE: its text is mostly ASCII, so most high bytes are zero,
// and it holds no NUL character. Text of any other kind fails one of the two.
bool Utf16TextReader::CheckLooksLikeLogText() {
    size_t units = m_bytes.size() / 2;
    size_t ascii = 0;
    for (size_t i = 0; i < units; ++i) {
        wchar_t c = UnitAt(m_bytes, i);
        if (c == 0) {
            m_failure = "not a log file: it holds NUL characters (binary data, or text that is not UTF-16LE)";
            return false;
        }
        if (c < 0x80 || c == kByteOrderMark) ++ascii;
    }
    if (ascii * 2 < units) {
        m_failure = "not a log file: the text is not UTF-16LE (an ASCII, UTF-8 or UTF-16BE file?)";
        return false;
    }
    m_checked = true;
    return true;
}

// Closed while waiting; opened again (and read on from where it was) once the writers
// let it be. A file that became shorter was emptied or replaced: read from its start.
bool Utf16TextReader::WaitForMore() {
    m_file.reset();
    Sleep(kFollowPollMs);
    Tools::DiskFileOpen opened = Tools::OpenDiskFileForReading(m_path);
    if (!opened.file) return true;  // held by a writer just now, or gone for a while
    LARGE_INTEGER size{};
    if (GetFileSizeEx(opened.file.get(), &size) && static_cast<unsigned long long>(size.QuadPart) < m_position) {
        m_position = 0;
        m_bytes.clear();
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(m_position);
    SetFilePointerEx(opened.file.get(), at, nullptr, FILE_BEGIN);
    m_file = std::move(opened.file);
    m_atEnd = false;
    return true;
}

bool Utf16TextReader::Read(std::wstring& text) {
    text.clear();
    if (!m_failure.empty()) return false;
    for (;;) {
        while (!m_atEnd && m_file && m_bytes.size() < BytesWanted()) {
            if (!Fill()) return false;
        }
        if (!m_file) {
            WaitForMore();
            continue;
        }
        if (!m_checked && !m_bytes.empty() && !CheckLooksLikeLogText()) return false;
        size_t units = m_bytes.size() / 2;
        if (units > 0 && IsHighSurrogate(UnitAt(m_bytes, units - 1)) && !(m_atEnd && !m_follow)) --units;
        if (units > 0) {
            text.resize(units);
            for (size_t i = 0; i < units; ++i) text[i] = UnitAt(m_bytes, i);
            m_bytes.erase(0, units * 2);
            return true;
        }
        if (!m_atEnd) continue;
        if (!m_follow) {
            m_halfCharacter = !m_bytes.empty();
            return false;
        }
        WaitForMore();
    }
}

// Lines are taken from m_start on; what is left moves to the front only when a piece is
// added, so that taking a line costs its own length, not the length of what waits.
bool LogLineReader::TakeLine(std::wstring& line) {
    size_t end = m_pending.find(L'\n', m_scanned);
    size_t limitEnd = LimitMessageEnd(m_pending, m_start);
    size_t next = 0;
    if (limitEnd != std::wstring::npos && (end == std::wstring::npos || limitEnd < end)) {
        end = next = limitEnd;
    } else if (end != std::wstring::npos) {
        next = end + 1;
    } else if (m_pending.size() - m_start >= kLongestLine) {
        end = next = m_start + kLongestLine;
    } else {
        m_scanned = m_pending.size();
        return false;
    }
    line.assign(m_pending, m_start, end - m_start);
    m_start = m_scanned = next;
    if (!line.empty() && line.back() == L'\r' && next == end + 1) line.pop_back();
    return true;
}

bool LogLineReader::Next(std::wstring& line) {
    std::wstring piece;
    for (;;) {
        if (TakeLine(line)) return true;
        if (m_ended) break;
        if (!m_text.Read(piece)) {
            m_ended = true;
            continue;
        }
        if (!m_started && !piece.empty() && piece[0] == kByteOrderMark) piece.erase(0, 1);
        m_started = true;
        m_pending.erase(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
        m_pending += piece;
    }
    if (m_start >= m_pending.size()) return false;
    line.assign(m_pending, m_start, std::wstring::npos);
    m_pending.clear();
    m_start = m_scanned = 0;
    return true;
}

}  // namespace LogView
