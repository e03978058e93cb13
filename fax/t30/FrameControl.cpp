#include "fax/t30/FrameControl.h"

namespace Fax::T30 {

namespace {

struct FcfEntry {
    uint8_t fcf;
    bool hasXBit;
    const char* name;
};

const FcfEntry kFcfTable[] = {
    {kDis, false, "DIS"},       {kCsi, false, "CSI"}, {kNsf, false, "NSF"},       {kDtc, false, "DTC"},
    {kCig, false, "CIG"},       {kNsc, false, "NSC"}, {kDcs, true, "DCS"},        {kTsi, true, "TSI"},
    {kNss, true, "NSS"},        {kCfr, true, "CFR"},  {kFtt, true, "FTT"},        {kEom, true, "EOM"},
    {kMps, true, "MPS"},        {kEop, true, "EOP"},  {kPriEom, true, "PRI-EOM"}, {kPriMps, true, "PRI-MPS"},
    {kPriEop, true, "PRI-EOP"}, {kMcf, true, "MCF"},  {kRtn, true, "RTN"},        {kRtp, true, "RTP"},
    {kPip, true, "PIP"},        {kPin, true, "PIN"},  {kDcn, true, "DCN"},        {kCrp, true, "CRP"},
    {kFcd, false, "FCD"},       {kRcp, false, "RCP"}, {kPps, true, "PPS"},        {kPpr, true, "PPR"},
    {kEor, true, "EOR"},        {kErr, true, "ERR"},  {kCtc, true, "CTC"},        {kCtr, true, "CTR"},
    {kRr, true, "RR"},          {kRnr, true, "RNR"},
};

const FcfEntry* Find(uint8_t fcf) {
    for (const FcfEntry& entry : kFcfTable)
        if (!entry.hasXBit && entry.fcf == fcf) return &entry;
    for (const FcfEntry& entry : kFcfTable)
        if (entry.hasXBit && entry.fcf == (fcf & ~kXBit)) return &entry;
    return nullptr;
}

}  // namespace

uint8_t FcfKind(uint8_t fcf) {
    const FcfEntry* entry = Find(fcf);
    return entry != nullptr ? entry->fcf : fcf;
}

bool IsKnownFcf(uint8_t fcf) { return Find(fcf) != nullptr; }

bool CarriesXBit(uint8_t fcf) {
    const FcfEntry* entry = Find(fcf);
    return entry != nullptr && entry->hasXBit;
}

const char* FcfName(uint8_t fcf) {
    const FcfEntry* entry = Find(fcf);
    return entry != nullptr ? entry->name : "unknown";
}

}  // namespace Fax::T30
