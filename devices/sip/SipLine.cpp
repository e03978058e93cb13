#include "SipLine.h"

#include "SipFields.h"

namespace Devices {
namespace Sip {

namespace {

// The port name's wide text, ASCII by its parser's rules, into target[size].
void Narrow(const wchar_t* text, char* target, unsigned long size) {
    unsigned long i = 0;
    for (; text[i] && i + 1 < size; ++i) target[i] = static_cast<char>(text[i]);
    target[i] = 0;
}

unsigned long ServicePort(const wchar_t* service) {
    unsigned long port = 0;
    for (; *service >= L'0' && *service <= L'9'; ++service)
        port = port * 10 + static_cast<unsigned long>(*service - L'0');
    return port;
}

}  // namespace

SipLine* SipLine::Open(const PortTarget& target, Kavrel::HRESULT_T* result) {
    SipAccount account;
    Narrow(target.sipUser, account.user, sizeof account.user);
    Narrow(target.sipPassword, account.password, sizeof account.password);
    Narrow(target.sipAuthUser, account.authUser, sizeof account.authUser);
    Narrow(target.host, account.domain, sizeof account.domain);
    account.serverPort = ServicePort(target.service);
    account.registerSeconds = target.registerSeconds;
    if (target.ringSeconds) account.ringSeconds = target.ringSeconds;
    SipLine* line = new SipLine(account);
    if (!line) {
        *result = Win32::E_OUTOFMEMORY_RESULT;
        return nullptr;
    }
    T38Address server;
    unsigned long error = 0;
    const bool resolved = line->m_system.Resolve(TextOf(account.domain), &server);
    server.port = static_cast<unsigned short>(account.serverPort);
    if (!resolved || !line->m_system.Open(target.localPort ? target.localPort : kDefaultSipPort, server, &error) ||
        !line->m_control.Start()) {
        *result = error ? Win32::HresultFromWin32(error) : Win32::E_FAIL_RESULT;
        delete line;
        return nullptr;
    }
    *result = Win32::S_OK_RESULT;
    return line;
}

}  // namespace Sip
}  // namespace Devices
