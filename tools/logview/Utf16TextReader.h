// A log file read as UTF-16LE text in bounded pieces (Utf16Decoder judges and decodes what
// is read). With follow on, the end of the file is waited at, as tail -f does; the file is
// closed while waiting, because the log's writers open it with no sharing and would find
// it held.
#pragma once
#include <windows.h>

#include <string>

#include "tools/logview/TextPieces.h"
#include "tools/logview/Utf16Decoder.h"
#include "utils/Handles.h"

namespace LogView {

class Utf16TextReader : public TextPieces {
public:
    Utf16TextReader(const std::wstring& path, OrvikUtils::UniqueFile opened, bool follow)
        : m_path(path), m_file(std::move(opened)), m_follow(follow) {}

    // The next piece of text; false at the end (or on failure: Failure() says why).
    bool Read(std::wstring& text) override;
    const std::string& Failure() const { return m_failure; }
    // The file ended with an odd byte: its last half character was left out.
    bool EndedInHalfCharacter() const { return m_halfCharacter; }

private:
    bool Fill();
    bool WaitForMore();

    std::wstring m_path;
    OrvikUtils::UniqueFile m_file;
    bool m_follow;
    Utf16Decoder m_text;
    bool m_atEnd = false;
    bool m_halfCharacter = false;
    unsigned long long m_position = 0;
    std::string m_failure;
};

}  // namespace LogView
