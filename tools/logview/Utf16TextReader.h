// A log file read as UTF-16LE text in bounded pieces. The first bytes decide whether the
// file is log text at all (an ASCII or UTF-8 file, UTF-16BE or binary data is refused with
// a reason); a piece never ends inside a byte pair or a surrogate pair. With follow on,
// the end of the file is waited at, as tail -f does; the file is closed while waiting,
// because the log's writers open it with no sharing and would find it held.
#pragma once
#include <windows.h>

#include <string>

#include "utils/Handles.h"

namespace LogView {

class Utf16TextReader {
public:
    Utf16TextReader(const std::wstring& path, OrvikUtils::UniqueFile opened, bool follow)
        : m_path(path), m_file(std::move(opened)), m_follow(follow) {}

    // The next piece of text; false at the end (or on failure: Failure() says why).
    bool Read(std::wstring& text);
    const std::string& Failure() const { return m_failure; }
    // The file ended with an odd byte: its last half character was left out.
    bool EndedInHalfCharacter() const { return m_halfCharacter; }

private:
    size_t BytesWanted() const;
    bool Fill();
    bool WaitForMore();
    bool CheckLooksLikeLogText();

    std::wstring m_path;
    OrvikUtils::UniqueFile m_file;
    bool m_follow;
    std::string m_bytes;
    bool m_checked = false;
    bool m_atEnd = false;
    bool m_halfCharacter = false;
    unsigned long long m_position = 0;
    std::string m_failure;
};

// Whole lines out of the text pieces, without their CR LF (a lone LF ends a line too).
// A line longer than the bound is handed out in parts, so memory stays bounded; the size
// limit message, which the writer leaves without a line end, is split from what follows it.
class LogLineReader {
public:
    explicit LogLineReader(Utf16TextReader& text) : m_text(text) {}
    bool Next(std::wstring& line);

private:
    bool TakeLine(std::wstring& line);

    Utf16TextReader& m_text;
    std::wstring m_pending;
    size_t m_start = 0;    // where the next line begins in m_pending
    size_t m_scanned = 0;  // up to here m_pending holds no line end
    bool m_ended = false;
    bool m_started = false;  // the byte-order mark counts only at the very start
};

}  // namespace LogView
