#include "FixedPeerCall.h"

namespace Devices {

CallResult FixedPeerCall::Dial(const char*, T38Endpoint& media) {
    media.remote = m_peer;
    media.settings.version = m_version;
    return CallResult::Connected;
}

CallResult FixedPeerCall::Answer(T38Endpoint& media) {
    media.remote = m_peer;
    media.settings.version = m_version;
    return CallResult::Connected;
}

}  // namespace Devices
