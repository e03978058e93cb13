// The module's indentation string, wherever it lives: in the log-file record of the
// module's default settings record, or else in the spare text of the settings block.
#pragma once
#include <cstddef>
#include <string>

#include "logging/BlockText.h"

namespace OrvikLogging {

class CIndentation {
public:
    // Two blanks per open trace scope.
    static constexpr size_t kStepChars = 2;

    CIndentation() = default;  // nowhere to keep it: always empty
    explicit CIndentation(std::wstring& fileText) : m_fileText(&fileText) {}
    explicit CIndentation(CBlockText& spareText) : m_spareText(&spareText) {}

    const wchar_t* c_str() const {
        if (m_fileText) return m_fileText->c_str();
        return m_spareText ? m_spareText->c_str() : L"";
    }
    size_t size() const {
        if (m_fileText) return m_fileText->size();
        return m_spareText ? m_spareText->size() : 0;
    }
    bool empty() const { return size() == 0; }

    // Two blanks more. Throws std::bad_alloc, the text then unchanged.
    void Deepen() {
        // In place in the file's text, which then keeps its room from line to line.
        if (m_fileText) m_fileText->append(kStepChars, L' ');
        if (m_spareText) m_spareText->Assign(std::wstring(c_str(), size()) + std::wstring(kStepChars, L' '));
    }
    // Two characters fewer, or empty when it is shorter than that.
    void Shorten() {
        const size_t kept = size() > kStepChars ? size() - kStepChars : 0;
        if (m_fileText) m_fileText->resize(kept);
        if (m_spareText) m_spareText->Assign(c_str(), kept);
    }

private:
    std::wstring* m_fileText = nullptr;
    CBlockText* m_spareText = nullptr;
};

}  // namespace OrvikLogging
