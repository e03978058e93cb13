// The modulations of a Class 1 modem (T.31 Table 7: the numbers of +FTH, +FRH, +FTM and
// +FRM) and what T.38 calls each: the data type of its IFP packets, the indicator that
// announces its training, its bit rate.
#pragma once
#include "IfpPacket.h"

namespace Devices {

struct Modulation {
    unsigned code;  // the T.31 number
    IfpDataType data;
    IfpIndicator training;
    unsigned long bitsPerSecond;
};

const unsigned kV21Code = 3;

// The modulation of a T.31 number; null for none.
const Modulation* FindModulation(unsigned code);
// The modulation whose packets have the given data type (the long training where V.17
// has two); null for none.
const Modulation* ModulationOfData(IfpDataType data);
// The modulation whose training or preamble the indicator announces; null for none.
const Modulation* ModulationOfTraining(IfpIndicator indicator);

// The numbers "+FTM=?" answers (every image rate), and those of "+FTH=?" (V.21 too).
extern const char kImageModulationList[];
extern const char kHdlcModulationList[];

}  // namespace Devices
