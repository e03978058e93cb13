// A line as its changing elements: the positions where the colour changes, white to black at
// even indices, black to white at odd ones, the line starting white. Both codings work on these:
// MH codes the runs between them, MR and MMR code them against the line above.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax {

class ChangingElements {
public:
    // An all-white line: the reference of a page's first two-dimensional line.
    explicit ChangingElements(unsigned width) : m_width(width) { Clear(); }

    void Clear();
    // Starts a line of changes given one by one (Add, then Close).
    void Begin() {
        m_changes.clear();
        m_count = 0;
    }
    // The changes of a P4 row (MSB leftmost, 1 = black).
    void FromRow(const uint8_t* row);
    // Adds a change at x (>= the last one); a change where the last one is cancels it.
    void Add(unsigned x);
    // Ends the line: changes at the width are dropped, two sentinels at the width added.
    void Close();
    // The row of these changes, width bits wide.
    void Paint(uint8_t* row) const;

    unsigned Width() const { return m_width; }
    // Changes and the sentinels after Close; every index is valid up to Count() + 1.
    unsigned At(size_t index) const { return index < m_changes.size() ? m_changes[index] : m_width; }
    size_t Count() const { return m_count; }
    // The first change at or after `from` that lies right of a0 and opens the colour
    // opposite to `black` (b1 of the reference line, a1 of the coding line). The index before
    // the answer is a safe `from` for the next search, as a0 only moves right.
    size_t NextOpposite(size_t from, int a0, bool black) const;

private:
    unsigned m_width;
    std::vector<unsigned> m_changes;
    size_t m_count = 0;
};

}  // namespace Fax
