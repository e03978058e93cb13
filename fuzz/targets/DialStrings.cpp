// Numbers as a user writes them for fax send. Oracles: a number is taken exactly when every
// character is one a dial string may hold and it is neither empty nor too long; a refusal names
// why; nothing that is taken can end the ATD command line (no CR, no ';').
#include <string>

#include "fax/modem/DialString.h"
#include "fuzz/targets/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string number(reinterpret_cast<const char*>(data), size);
    const std::string problem = Fax::DialStringProblem(number);
    bool allDialable = !number.empty() && number.size() <= Fax::kMaxDialStringLength;
    for (char c : number) allDialable = allDialable && Fax::IsDialCharacter(c);
    FUZZ_CHECK(problem.empty() == allDialable, "taken exactly when every character may be dialled");
    if (problem.empty()) {
        FUZZ_CHECK(number.find_first_of("\r\n;\0", 0, 4) == std::string::npos, "nothing taken ends the command");
    }
    return 0;
}
