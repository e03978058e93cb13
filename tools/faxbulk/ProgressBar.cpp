#include "tools/faxbulk/ProgressBar.h"

namespace FaxBulk {

namespace {
const int kBarWidth = 30;
}

ProgressBar::ProgressBar(const char* label, uint64_t total, FILE* out) : m_label(label), m_total(total), m_out(out) {}

// Redraws only when the percentage moves, so a fast transfer does not flood a pipe.
void ProgressBar::Update(uint64_t done) {
    m_done = done;
    int percent = m_total == 0 ? 100 : static_cast<int>(done * 100 / m_total);
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    int filled = percent * kBarWidth / 100;
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kBarWidth] = 0;
    fprintf(m_out, "\r%s [%s] %3d%% %llu/%llu bytes", m_label, bar, percent, static_cast<unsigned long long>(done),
            static_cast<unsigned long long>(m_total));
    fflush(m_out);
}

void ProgressBar::Finish() {
    m_lastPercent = -1;
    Update(m_done);
    fputc('\n', m_out);
    fflush(m_out);
}

}  // namespace FaxBulk
