// Port names as a user (or a program calling OpenBulk) writes them. Oracles: a name is
// either accepted with its parts filled in, zero-terminated, or refused with a sentence;
// the name as described again is accepted alike.
#include <cwchar>
#include <string>

#include "devices/PortName.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Devices;

namespace {

bool Terminated(const wchar_t* text, size_t capacity) { return wmemchr(text, L'\0', capacity) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as wide characters, as the library gets them from UTF-8 (two bytes each).
    std::wstring name;
    for (size_t i = 0; i + 1 < size; i += 2) name += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    PortTarget target;
    const PortNameProblem problem = CheckPortName(name.c_str(), &target);
    FUZZ_CHECK(ParsePortName(name.c_str(), &target) == (problem == PortNameProblem::None), "yes or no agrees");
    if (problem != PortNameProblem::None) {
        FUZZ_CHECK(*DescribePortNameProblem(problem) != L'\0', "a refusal has a sentence");
        return 0;
    }
    FUZZ_CHECK(Terminated(target.name, kMaxPortName) && Terminated(target.devicePath, kMaxPortName) &&
                   Terminated(target.host, kMaxHostName) && Terminated(target.service, kMaxServiceText),
               "every part is zero-terminated");
    FUZZ_CHECK(target.baudRate >= 1 && target.baudRate <= kMaxBaudRate, "the baud rate is in range");
    PortTarget again;
    FUZZ_CHECK(CheckPortName(target.name, &again) == PortNameProblem::None && again.kind == target.kind &&
                   again.baudRate == target.baudRate && again.flow == target.flow,
               "the name as kept is accepted alike");
    return 0;
}
