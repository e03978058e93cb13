// This build's library against one built before it, for the lone writer: each batch runs in a
// process of its own (the two DLLs carry one module name, so in one process they would share
// one settings block and neither would be the file's only writer), the two in alternation.
#pragma once
#include <string>

#include "bench/Harness.h"

namespace Bench {

// The folder of the library built before (a trelwinfax32.dll beside a trelwin32.dll), from the
// environment variable TRELWIN_LIBRARY_BEFORE; empty when it is not set.
std::wstring LibraryBeforeFolder();

// One batch of `pairs` logged pairs through the library in `folder`, in a child process that
// runs this program with --lone-batch: its lines and their time.
BatchResult LoneBatchInChild(const std::wstring& folder, uint64_t pairs);

// The child's side: warms up, then times the batch and prints "<lines> <microseconds>".
int RunLoneBatch(const std::wstring& folder, uint64_t pairs);

}  // namespace Bench
