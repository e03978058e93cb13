// The Class 1 modulation numbers (+FTM/+FRM) of the fax rates, and the list a modem
// gives for AT+FTM=?.
#pragma once
#include <string>
#include <vector>

#include "fax/t30/SignallingRate.h"

namespace Fax {

constexpr unsigned kV21Modulation = 3;  // +FTH=3 / +FRH=3: V.21 channel 2, 300 bit/s

// The number for training (TCF: V.17 with its long training) and for page data (V.17's
// short training after the first page; the same number for V.29 and V.27ter).
unsigned TrainingModulation(const T30::SignallingRate& rate);
unsigned PageModulation(const T30::SignallingRate& rate);

// How long the modem's training of a modulation number lasts at the least, before the data
// goes on the line (V.17 long 1.3 s, short 0.1 s; V.29 0.2 s; V.27ter 0.6-0.8 s), in ms.
unsigned TrainingLeadMs(unsigned modulation);

// The numbers of a "+FTM=?" answer such as "24,48,72,73,74,96,97,98,121,122,145,146";
// false when the text holds anything else.
bool ParseModulationList(const std::string& text, std::vector<unsigned>& codes);
// True when the modem can send (and receive) the rate at both numbers.
bool ModemHasRate(const std::vector<unsigned>& codes, const T30::SignallingRate& rate);

}  // namespace Fax
