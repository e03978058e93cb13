#include "tools/logview/Utf16TextReader.h"

#include "tools/common/DiskFile.h"
#include "tools/common/SystemErrorText.h"

namespace LogView {

namespace {

const DWORD kPieceBytes = 64 * 1024;
const DWORD kFollowPollMs = 200;

}  // namespace

bool Utf16TextReader::Fill() {
    char piece[kPieceBytes];
    DWORD got = 0;
    if (!ReadFile(m_file.get(), piece, kPieceBytes, &got, nullptr)) {
        m_failure = "read failed: " + Tools::SystemErrorText(GetLastError());
        return false;
    }
    m_text.Add(piece, got);
    m_position += got;
    if (got == 0) m_atEnd = true;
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
        m_text.Restart();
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
        while (!m_atEnd && m_file && m_text.Waiting() < m_text.BytesWanted()) {
            if (!Fill()) return false;
        }
        if (!m_file) {
            WaitForMore();
            continue;
        }
        if (!m_text.Checked() && !m_text.Empty() && !m_text.Check(m_failure)) return false;
        if (m_text.Take(text, m_atEnd && !m_follow)) return true;
        if (!m_atEnd) continue;
        if (!m_follow) {
            m_halfCharacter = !m_text.Empty();
            return false;
        }
        WaitForMore();
    }
}

}  // namespace LogView
