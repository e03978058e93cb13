#include "fax/modem/ResultCode.h"

namespace Fax {

namespace {

struct ResultText {
    const char* text;
    ModemResult result;
};

const ResultText kResults[] = {
    {"OK", ModemResult::Ok},
    {"CONNECT", ModemResult::Connect},
    {"ERROR", ModemResult::Error},
    {"NO CARRIER", ModemResult::NoCarrier},
    {"BUSY", ModemResult::Busy},
    {"NO ANSWER", ModemResult::NoAnswer},
    {"NO DIALTONE", ModemResult::NoDialtone},
    {"NO DIAL TONE", ModemResult::NoDialtone},
    {"+FCERROR", ModemResult::FcError},
    {"+F4", ModemResult::FcError},  // the numeric form of +FCERROR
    {"RING", ModemResult::Ring},
};

}  // namespace

bool ParseResultLine(const std::string& line, ModemResult& result) {
    for (const ResultText& entry : kResults)
        if (line == entry.text) {
            result = entry.result;
            return true;
        }
    return false;
}

const char* ResultName(ModemResult result) {
    for (const ResultText& entry : kResults)
        if (entry.result == result) return entry.text;
    if (result == ModemResult::Overflow) return "more data than a page holds";
    return result == ModemResult::TimedOut ? "no answer in time" : "line lost";
}

}  // namespace Fax
