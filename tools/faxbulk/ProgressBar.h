// A one-line progress bar on stderr for long transfers, redrawn in place.
#pragma once
#include <cstdint>
#include <cstdio>

namespace FaxBulk {

class ProgressBar {
public:
    ProgressBar(const char* label, uint64_t total, FILE* out = stderr);
    void Update(uint64_t done);
    // Draws the final state and ends the line.
    void Finish();

private:
    const char* m_label;
    uint64_t m_total;
    FILE* m_out;
    int m_lastPercent = -1;
    uint64_t m_done = 0;
};

}  // namespace FaxBulk
