// Where `fax receive` writes: OUTFILE, or with --calls one numbered file per call, each
// checked before the port opens so that no call is answered whose pages could not be kept.
#pragma once
#include <string>

namespace FaxBulk {

// OUTFILE with the call's number before its extension (rx.tif, 7: rx.007.tif; rx: rx.007).
std::string NumberedFile(const std::string& outfile, unsigned number);

// The highest number of a file NumberedFile(outfile, N) that exists in OUTFILE's folder, 0
// when there is none: a loop of calls numbers on after it instead of writing over it.
unsigned HighestNumberInUse(const std::string& outfile);

// Why path cannot take a received fax (empty name, a folder, a folder that is missing or
// cannot be written, an existing file without overwrite); empty when it can. With pbm, the
// first page's PBM file beside it (path.001.pbm) is held to the same rule.
std::string OutputFileProblem(const std::string& path, bool overwrite, bool pbm);

}  // namespace FaxBulk
