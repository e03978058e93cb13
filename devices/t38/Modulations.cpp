#include "Modulations.h"

namespace Devices {

namespace {

const Modulation kModulations[] = {
    {kV21Code, IfpDataType::V21, IfpIndicator::V21Preamble, 300},
    {24, IfpDataType::V27ter2400, IfpIndicator::V27ter2400Training, 2400},
    {48, IfpDataType::V27ter4800, IfpIndicator::V27ter4800Training, 4800},
    {72, IfpDataType::V29_7200, IfpIndicator::V29_7200Training, 7200},
    {73, IfpDataType::V17_7200, IfpIndicator::V17_7200LongTraining, 7200},
    {74, IfpDataType::V17_7200, IfpIndicator::V17_7200ShortTraining, 7200},
    {96, IfpDataType::V29_9600, IfpIndicator::V29_9600Training, 9600},
    {97, IfpDataType::V17_9600, IfpIndicator::V17_9600LongTraining, 9600},
    {98, IfpDataType::V17_9600, IfpIndicator::V17_9600ShortTraining, 9600},
    {121, IfpDataType::V17_12000, IfpIndicator::V17_12000LongTraining, 12000},
    {122, IfpDataType::V17_12000, IfpIndicator::V17_12000ShortTraining, 12000},
    {145, IfpDataType::V17_14400, IfpIndicator::V17_14400LongTraining, 14400},
    {146, IfpDataType::V17_14400, IfpIndicator::V17_14400ShortTraining, 14400},
};

}  // namespace

const char kImageModulationList[] = "24,48,72,73,74,96,97,98,121,122,145,146";
const char kHdlcModulationList[] = "3,24,48,72,73,74,96,97,98,121,122,145,146";

const Modulation* FindModulation(unsigned code) {
    for (const Modulation& m : kModulations) {
        if (m.code == code) return &m;
    }
    return nullptr;
}

const Modulation* ModulationOfData(IfpDataType data) {
    for (const Modulation& m : kModulations) {
        if (m.data == data) return &m;
    }
    return nullptr;
}

const Modulation* ModulationOfTraining(IfpIndicator indicator) {
    for (const Modulation& m : kModulations) {
        if (m.training == indicator) return &m;
    }
    return nullptr;
}

}  // namespace Devices
