#include "bench/ResultTable.h"

#include <cstdio>

namespace Bench {

namespace {

bool Met(const ResultRow& row) {
    return row.direction == Target::AtMost ? row.ratio <= row.target : row.ratio >= row.target;
}

}  // namespace

void ResultTable::Add(ResultRow row) {
    m_rows.push_back(std::move(row));
    // Shown as it comes, so a long run shows progress.
    const ResultRow& r = m_rows.back();
    std::fprintf(stderr, "bench: %s: %.3f\n", r.name.c_str(), r.ratio);
}

void ResultTable::Print() const {
    std::printf("%-44s %14s %14s %-9s %7s  %-8s %s\n", "benchmark", "product", "limit", "unit", "ratio", "target",
                "");
    for (const ResultRow& row : m_rows) {
        std::printf("%-44s %14.2f %14.2f %-9s %7.3f  %s %-5.2f %s\n", row.name.c_str(), row.product, row.limit,
                    row.unit.c_str(), row.ratio, row.direction == Target::AtMost ? "<=" : ">=", row.target,
                    Met(row) ? "met" : "MISSED");
    }
}

bool ResultTable::AllMet() const {
    for (const ResultRow& row : m_rows) {
        if (!Met(row)) return false;
    }
    return true;
}

}  // namespace Bench
