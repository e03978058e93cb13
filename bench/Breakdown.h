// `trelwin_bench --breakdown`: the cost of each system operation that a traced call can
// make, so that the table's figures can be taken apart.
#pragma once

namespace Bench {

void PrintCostBreakdown();

}  // namespace Bench
