#include "fax/t30/SessionPhase.h"

#include "fax/t30/EcmFields.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/FrameControl.h"

namespace Fax::T30 {

namespace {

// T.30 5.3 and Figure 5-2: the frames of phase B, of phase D, and DCN (phase E); CRP and
// frames of no phase stay in the phase they came in.
bool IsPhaseB(uint8_t kind) {
    switch (kind) {
        case kDis:
        case kCsi:
        case kNsf:
        case kDtc:
        case kCig:
        case kNsc:
        case kDcs:
        case kTsi:
        case kNss:
        case kCfr:
        case kFtt: return true;
        default: return false;
    }
}

bool IsPhaseD(uint8_t kind) {
    switch (kind) {
        case kEom:
        case kMps:
        case kEop:
        case kPriEom:
        case kPriMps:
        case kPriEop:
        case kMcf:
        case kRtn:
        case kRtp:
        case kPip:
        case kPin:
        case kPps:
        case kPpr:
        case kEor:
        case kErr:
        case kCtc:
        case kCtr:
        case kRr:
        case kRnr: return true;
        default: return false;
    }
}

}  // namespace

void SessionPhase::OnFrame(const Frame& frame) {
    if (!frame.IsWellFormed()) return;
    const uint8_t kind = frame.Kind();
    m_afterDcs = kind == kDcs;
    if (kind == kDcs) {
        Settings settings;
        m_ecm = ParseDcsFif(frame.Fif(), frame.FifSize(), settings) && settings.ecm;
    }
    if (kind == kPps) {
        PartialPage partial;
        if (ParsePpsFif(frame.Fif(), frame.FifSize(), partial)) {
            m_page = partial.page;
            m_block = partial.block;
            const uint8_t command = FcfKind(partial.command);
            m_pageEnds = command == kMps || command == kEop || command == kEom;
        }
    }
    // The partial page is whole: the data after it is the next one.
    m_confirmed = m_ecm && kind == kMcf && m_phase == 'D';
    if (IsPhaseB(kind)) m_phase = 'B';
    if (IsPhaseD(kind)) m_phase = 'D';
    if (kind == kDcn) m_phase = 'E';
}

void SessionPhase::OnData() {
    if (m_confirmed) {
        // The next block of the page, or the next page's first.
        m_page += m_pageEnds ? 1 : 0;
        m_block = m_pageEnds ? 0 : m_block + 1;
        m_pageEnds = m_confirmed = false;
    }
    m_phase = m_afterDcs ? 'B' : 'C';
    m_afterDcs = false;
}

std::string SessionPhase::Name() const {
    std::string name(1, m_phase);
    if (m_ecm && (m_phase == 'C' || m_phase == 'D'))
        name += ", ECM page " + std::to_string(m_page + 1) + ", block " + std::to_string(m_block);
    return name;
}

}  // namespace Fax::T30
