#include "fax/t30/SignallingRate.h"

namespace Fax::T30 {

const char* ModulationName(Modulation modulation) {
    switch (modulation) {
        case Modulation::V27ter: return "V.27ter";
        case Modulation::V29: return "V.29";
        case Modulation::V17: return "V.17";
    }
    return "?";
}

}  // namespace Fax::T30
