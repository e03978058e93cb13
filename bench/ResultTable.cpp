#include "bench/ResultTable.h"

#include <cstdio>
#include <string>

namespace Bench {

namespace {

bool Met(const ResultRow& row) {
    switch (row.direction) {
        case Target::AtMost: return row.ratio <= row.target;
        case Target::AtLeast: return row.ratio >= row.target;
        case Target::Shown: break;
    }
    return true;
}

// "<= 1.25", ">= 0.80", or nothing for a figure shown for comparison.
std::string TargetText(const ResultRow& row) {
    if (row.direction == Target::Shown) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%s %.2f", row.direction == Target::AtMost ? "<=" : ">=", row.target);
    return text;
}

const char* Verdict(const ResultRow& row) {
    if (row.direction == Target::Shown) return "";
    return Met(row) ? "met" : "MISSED";
}

}  // namespace

void ResultTable::Add(ResultRow row) {
    m_rows.push_back(std::move(row));
    // Shown as it comes, so a long run shows progress.
    const ResultRow& r = m_rows.back();
    std::fprintf(stderr, "bench: %s: %.3f\n", r.name.c_str(), r.ratio);
}

void ResultTable::Print() const {
    std::printf("%-44s %14s %14s %-9s %7s  %-8s %s\n", "benchmark", "product", "limit", "unit", "ratio", "target", "");
    for (const ResultRow& row : m_rows) {
        std::printf("%-44s %14.2f %14.2f %-9s %7.3f  %-8s %s\n", row.name.c_str(), row.product, row.limit,
                    row.unit.c_str(), row.ratio, TargetText(row).c_str(), Verdict(row));
    }
}

bool ResultTable::AllMet() const {
    for (const ResultRow& row : m_rows) {
        if (!Met(row)) return false;
    }
    return true;
}

}  // namespace Bench
