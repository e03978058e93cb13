// Where log text comes from, piece by piece: a log file (Utf16TextReader), or bytes already
// in memory (the fuzz targets feed a Utf16Decoder themselves).
#pragma once
#include <string>

namespace LogView {

class TextPieces {
public:
    // The next piece of text; false at the end.
    virtual bool Read(std::wstring& text) = 0;

protected:
    ~TextPieces() = default;
};

}  // namespace LogView
