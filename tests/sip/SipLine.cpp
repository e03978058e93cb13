// The SIP tests' line program: the device library's call control over Winsock, as the T.38
// modem drives it, with what it came to printed one "key value" a line for the fixture.
//   sip_line --server HOST:PORT [--local PORT] [--user U] [--password P] [--auth-user A]
//            [--register SECONDS] [--ring SECONDS] --media PORT [--hold MS] [--wait MS]
//            [--answer-after MS] dial NUMBER | answer
// dial: ATD; answer: waits up to --wait for RING, lets it ring --answer-after ms, then ATA. A call that comes up is
// held
// --hold ms (its end by the far end noticed), then hung up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

#include "devices/sip/SipCallControl.h"
#include "devices/sip/SipFields.h"
#include "devices/sip/WinsockSipSystem.h"

namespace {

using namespace Devices;
using namespace Devices::Sip;

const unsigned long kPollMs = 20;

struct Options {
    std::string server, user = "fax", password, authUser, mode, number;
    unsigned long localPort = 0, registerSeconds = 0, ringSeconds = kDefaultRingSeconds, mediaPort = 0;
    unsigned long holdMs = 1000, waitMs = 30000, answerAfterMs = 0;
};

const char* ResultName(CallResult result) {
    switch (result) {
        case CallResult::Connected: return "CONNECTED";
        case CallResult::Busy: return "BUSY";
        case CallResult::NoAnswer: return "NO ANSWER";
        case CallResult::NoCarrier: return "NO CARRIER";
        case CallResult::Error: return "ERROR";
    }
    return "?";
}

std::string Address(const T38Address& address) {
    char text[16];
    WriteIpv4(address, text);
    return std::string(text) + ":" + std::to_string(address.port);
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto number = [&](unsigned long* value) { *value = std::strtoul(argv[++i], nullptr, 10); };
        if (arg == "--server" && hasValue) options->server = argv[++i];
        else if (arg == "--local" && hasValue) number(&options->localPort);
        else if (arg == "--user" && hasValue) options->user = argv[++i];
        else if (arg == "--password" && hasValue) options->password = argv[++i];
        else if (arg == "--auth-user" && hasValue) options->authUser = argv[++i];
        else if (arg == "--register" && hasValue) number(&options->registerSeconds);
        else if (arg == "--ring" && hasValue) number(&options->ringSeconds);
        else if (arg == "--media" && hasValue) number(&options->mediaPort);
        else if (arg == "--hold" && hasValue) number(&options->holdMs);
        else if (arg == "--wait" && hasValue) number(&options->waitMs);
        else if (arg == "--answer-after" && hasValue) number(&options->answerAfterMs);
        else if (arg == "dial" && hasValue) options->mode = arg, options->number = argv[++i];
        else if (arg == "answer") options->mode = arg;
        else return false;
    }
    return !options->server.empty() && !options->mode.empty();
}

void PrintMedia(const T38Endpoint& media) {
    const char* rate = media.settings.rateManagement == T38RateManagement::LocalTcf ? "localTCF" : "transferredTCF";
    const char* correction = media.settings.errorCorrection == T38ErrorCorrection::None  ? "none"
                             : media.settings.errorCorrection == T38ErrorCorrection::Fec ? "fec"
                                                                                         : "redundancy";
    std::printf("remote %s\nversion %u\nbitrate %lu\nrate %s\ncorrection %s\ndatagram %u\n",
                Address(media.remote).c_str(), media.settings.version, media.settings.maxBitRate, rate, correction,
                media.settings.maxDatagram);
}

// Holds a call: polls Ended and Moved as the modem does between its own work, then hangs up.
void Hold(SipCallControl& control, T38Endpoint& media, unsigned long holdMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < holdMs) {
        if (control.Moved(media.remote)) std::printf("moved %s\n", Address(media.remote).c_str());
        if (control.Ended()) {
            std::printf("ended far\n");
            control.HangUp();
            return;
        }
        Sleep(kPollMs);
    }
    control.HangUp();
    std::printf("ended here\n");
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: sip_line --server HOST:PORT [options] dial NUMBER | answer\n");
        return 2;
    }
    SipAccount account;
    const size_t colon = options.server.rfind(':');
    const std::string host = options.server.substr(0, colon);
    std::snprintf(account.domain, sizeof account.domain, "%s", host.c_str());
    account.serverPort =
        colon == std::string::npos ? kDefaultSipPort : std::strtoul(options.server.c_str() + colon + 1, nullptr, 10);
    std::snprintf(account.user, sizeof account.user, "%s", options.user.c_str());
    std::snprintf(account.password, sizeof account.password, "%s", options.password.c_str());
    std::snprintf(account.authUser, sizeof account.authUser, "%s", options.authUser.c_str());
    account.registerSeconds = options.registerSeconds;
    account.ringSeconds = options.ringSeconds;

    WinsockSipSystem system;
    T38Address server;
    unsigned long error = 0;
    if (!system.Resolve(TextOf(account.domain), &server) ||
        (server.port = static_cast<unsigned short>(account.serverPort),
         !system.Open(options.localPort, server, &error))) {
        std::printf("problem the SIP socket did not open (%lu)\n", error);
        return 3;
    }
    std::printf("local %s\n", Address(system.LocalAddress()).c_str());
    SipCallControl control(system, account);
    if (!control.Start()) {
        std::printf("problem %s\n", control.Agent().LastProblem());
        return 3;
    }
    T38Endpoint media;
    media.localPort = static_cast<unsigned short>(options.mediaPort);
    CallResult result = CallResult::NoCarrier;
    if (options.mode == "dial") {
        if (options.registerSeconds) {
            const DWORD start = GetTickCount();
            while (!control.Agent().Registered() && GetTickCount() - start < options.waitMs) {
                control.PollIncoming();
                Sleep(kPollMs);
            }
            std::printf("registered %s\n", control.Agent().Registered() ? "yes" : "no");
        }
        result = control.Dial(options.number.c_str(), media);
    } else {
        const DWORD start = GetTickCount();
        bool registeredShown = false;
        while (!control.PollIncoming() && GetTickCount() - start < options.waitMs) {
            if (control.Agent().Registered() && !registeredShown) {
                std::printf("registered yes\n");
                registeredShown = true;
            }
            Sleep(kPollMs);
        }
        if (!control.PollIncoming()) {
            std::printf("ring none\nproblem %s\n", control.Agent().LastProblem());
            return 0;
        }
        std::printf("ring\n");
        // The application lets it ring a while, as on RING after RING.
        const DWORD ringing = GetTickCount();
        while (GetTickCount() - ringing < options.answerAfterMs && control.PollIncoming()) Sleep(kPollMs);
        result = control.Answer(media);
    }
    std::printf("result %s\n", ResultName(result));
    if (result == CallResult::Connected) {
        PrintMedia(media);
        Hold(control, media, options.holdMs);
    }
    if (control.Agent().LastProblem()[0]) std::printf("problem %s\n", control.Agent().LastProblem());
    return 0;
}
