// faxbulk's exit codes; each failure also prints a message on stderr.
#pragma once

namespace FaxBulk {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,     // wrong command line
    kExitLibrary = 2,   // trelwinfax32.dll or one of its functions not found
    kExitOpen = 3,      // OpenBulk failed
    kExitWrite = 4,     // WriteBulk failed or the device took no bytes
    kExitRead = 5,      // ReadBulk failed, or fewer bytes came back than expected
    kExitFile = 6,      // a local file could not be read or written
    kExitRegistry = 7,  // a registry key or value could not be written or read
    kExitMismatch = 8,  // echoed data differ from what was sent
    kExitInternal = 9,  // out of memory, or an internal failure (an exception nothing else caught)
    // fax send / fax receive
    kExitNoAnswer = 10,      // no answer, busy, no carrier (a receiver: no call)
    kExitRefused = 11,       // the remote refused, or nothing in common
    kExitLineLost = 12,      // line lost or protocol failure mid-session
    kExitBadPage = 13,       // a page file could not be used; nothing was dialled
    kExitPagesRefused = 14,  // a page was never confirmed: refused (RTN), given up with ECM (EOR), or undecodable
    kExitPageLimit = 15,     // fax receive took --max-pages pages and ended the call
    kExitInterrupted = 16,   // Ctrl-C, Ctrl-Break or the console closed: the command ended early
    kExitOutput = 17,        // fax receive: OUTFILE cannot be written or exists; no call was answered
};

}  // namespace FaxBulk
