// The one table the benchmark prints: every figure beside the limit measured in the
// same run, and their ratio against its target.
#pragma once
#include <string>
#include <vector>

namespace Bench {

// Shown: a figure for comparison, with no target of its own.
enum class Target { AtMost, AtLeast, Shown };

struct ResultRow {
    std::string name;
    double product = 0;
    double limit = 0;
    std::string unit;
    double ratio = 0;
    Target direction = Target::AtMost;
    double target = 0;
};

class ResultTable {
public:
    void Add(ResultRow row);
    void Print() const;
    bool AllMet() const;

private:
    std::vector<ResultRow> m_rows;
};

}  // namespace Bench
