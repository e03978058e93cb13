// The port-name parser that the device library and faxbulk share: what each form gives,
// and what each faulty name is told.
#include <gtest/gtest.h>

#include <string>

#include "devices/PortName.h"

namespace {

using Devices::CheckPortName;
using Devices::FlowControl;
using Devices::PortKind;
using Devices::PortNameProblem;
using Devices::PortTarget;

struct GoodName {
    const wchar_t* text;
    PortKind kind;
    const wchar_t* devicePathOrHost;
    const wchar_t* service;
    unsigned long baudRate;
    FlowControl flow;
};

class GoodNames : public ::testing::TestWithParam<GoodName> {};

TEST_P(GoodNames, GiveTheirTarget) {
    const GoodName& c = GetParam();
    PortTarget target;
    ASSERT_EQ(CheckPortName(c.text, &target), PortNameProblem::None);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(std::wstring(target.name), c.text);
    std::wstring where = c.kind == PortKind::Serial ? target.devicePath : target.host;
    EXPECT_EQ(where, c.devicePathOrHost);
    EXPECT_EQ(std::wstring(target.service), c.service);
    EXPECT_EQ(target.baudRate, c.baudRate);
    EXPECT_EQ(target.flow, c.flow);
}

const unsigned long kDefault = Devices::kDefaultBaudRate;
INSTANTIATE_TEST_SUITE_P(
    Forms, GoodNames,
    ::testing::Values(
        GoodName{L"loop", PortKind::Loop, L"", L"", kDefault, FlowControl::BySelector},
        GoodName{L"LOOP", PortKind::Loop, L"", L"", kDefault, FlowControl::BySelector},
        GoodName{L"COM3", PortKind::Serial, L"\\\\.\\COM3", L"", kDefault, FlowControl::BySelector},
        GoodName{L"com255:", PortKind::Serial, L"\\\\.\\COM255", L"", kDefault, FlowControl::BySelector},
        GoodName{L"COM4096", PortKind::Serial, L"\\\\.\\COM4096", L"", kDefault, FlowControl::BySelector},
        GoodName{L"\\\\.\\COM7:9600:RtsCts", PortKind::Serial, L"\\\\.\\COM7", L"", 9600, FlowControl::Hardware},
        GoodName{L"COM1:xonxoff", PortKind::Serial, L"\\\\.\\COM1", L"", kDefault, FlowControl::XonXoff},
        GoodName{L"tcp:127.0.0.1:7001", PortKind::Tcp, L"127.0.0.1", L"7001", kDefault, FlowControl::BySelector},
        GoodName{L"TCP:[::1]:80", PortKind::Tcp, L"::1", L"80", kDefault, FlowControl::BySelector},
        GoodName{L"rfc2217:modems.example:2001", PortKind::Rfc2217, L"modems.example", L"2001", kDefault,
                 FlowControl::BySelector},
        GoodName{L"RFC2217:10.0.0.9:7001:19200", PortKind::Rfc2217, L"10.0.0.9", L"7001", 19200,
                 FlowControl::BySelector},
        GoodName{L"rfc2217:[fe80::1]:7001:9600:none", PortKind::Rfc2217, L"fe80::1", L"7001", 9600, FlowControl::None},
        GoodName{L"rfc2217:h:1:XONXOFF", PortKind::Rfc2217, L"h", L"1", kDefault, FlowControl::XonXoff}));

struct BadName {
    const wchar_t* text;
    PortNameProblem problem;
};

class BadNames : public ::testing::TestWithParam<BadName> {};

TEST_P(BadNames, SayWhatIsWrong) {
    PortTarget target;
    EXPECT_EQ(CheckPortName(GetParam().text, &target), GetParam().problem);
    EXPECT_FALSE(std::wstring(Devices::DescribePortNameProblem(GetParam().problem)).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadNames,
    ::testing::Values(
        BadName{nullptr, PortNameProblem::Missing}, BadName{L"", PortNameProblem::Missing},
        BadName{L"foo", PortNameProblem::UnknownForm}, BadName{L"COM", PortNameProblem::UnknownForm},
        BadName{L"COMPUTER", PortNameProblem::UnknownForm}, BadName{L"COM0", PortNameProblem::ComNumber},
        BadName{L"COM4097", PortNameProblem::ComNumber}, BadName{L"COM3:abc", PortNameProblem::LineSettings},
        BadName{L"COM3:9600:xon", PortNameProblem::LineSettings}, BadName{L"COM3:9600x", PortNameProblem::LineSettings},
        BadName{L"COM3:0", PortNameProblem::BaudRate}, BadName{L"COM3:4000001", PortNameProblem::BaudRate},
        BadName{L"tcp:127.0.0.1", PortNameProblem::NoTcpPort},
        BadName{L"tcp:127.0.0.1:99999", PortNameProblem::TcpPort}, BadName{L"tcp:127.0.0.1:", PortNameProblem::TcpPort},
        BadName{L"tcp::80", PortNameProblem::Host}, BadName{L"tcp:[::1:80", PortNameProblem::Host},
        BadName{L"rfc2217:127.0.0.1", PortNameProblem::NoTcpPort}, BadName{L"rfc2217:[::1:7001", PortNameProblem::Host},
        BadName{L"rfc2217::7001", PortNameProblem::Host}, BadName{L"rfc2217:h:0", PortNameProblem::TcpPort},
        BadName{L"rfc2217:h:7001x", PortNameProblem::LineSettings},
        BadName{L"rfc2217:h:7001:9600:odd", PortNameProblem::LineSettings},
        BadName{L"rfc2217:h:7001:99999999", PortNameProblem::BaudRate},
        BadName{L"t38:udp:127.0.0.1", PortNameProblem::NoTcpPort}, BadName{L"t38:udp::4000", PortNameProblem::Host},
        BadName{L"t38:udp:h:0", PortNameProblem::TcpPort}, BadName{L"t38:udp:h:4000,", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,local=", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,local=0", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,local=65536", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,redundancy=9", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,version=4", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,version=1x", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,speed=9600", PortNameProblem::T38Option},
        BadName{L"t38:tcp:h:4000", PortNameProblem::UnknownForm},
        BadName{L"t38:sip:127.0.0.1", PortNameProblem::SipUser},
        BadName{L"t38:sip:@127.0.0.1", PortNameProblem::SipUser},
        BadName{L"t38:sip:fax one@h", PortNameProblem::SipUser}, BadName{L"t38:sip:fax\"@h", PortNameProblem::SipUser},
        BadName{L"t38:sip:h,password=x@y", PortNameProblem::SipUser}, BadName{L"t38:sip:fax@", PortNameProblem::Host},
        BadName{L"t38:sip:fax@h:0", PortNameProblem::TcpPort},
        BadName{L"t38:sip:fax@h,password=", PortNameProblem::SipOption},
        BadName{L"t38:sip:fax@h,password=two words", PortNameProblem::SipOption},
        BadName{L"t38:sip:fax@h,auth=a:b", PortNameProblem::SipOption},
        BadName{L"t38:sip:fax@h,register=0", PortNameProblem::SipOption},
        BadName{L"t38:sip:fax@h,register=86401", PortNameProblem::SipOption},
        BadName{L"t38:sip:fax@h,ring=601", PortNameProblem::SipOption},
        BadName{L"t38:sip:fax@h,media=70000", PortNameProblem::SipOption},
        BadName{L"t38:sip:fax@h,user=x", PortNameProblem::SipOption},
        BadName{L"t38:udp:h:4000,register=60", PortNameProblem::T38Option},
        BadName{L"t38:udp:h:4000,password=x", PortNameProblem::T38Option},
        BadName{L"t38:sip:fax@h,password=pppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp",
                PortNameProblem::SipOption}));

struct T38Name {
    const wchar_t* text;
    const wchar_t* host;
    const wchar_t* service;
    unsigned long localPort;
    unsigned long redundancy;
    unsigned long version;
};

class T38Names : public ::testing::TestWithParam<T38Name> {};

TEST_P(T38Names, GiveTheirOptions) {
    const T38Name& c = GetParam();
    PortTarget target;
    ASSERT_EQ(CheckPortName(c.text, &target), PortNameProblem::None);
    EXPECT_EQ(target.kind, PortKind::T38Udp);
    EXPECT_EQ(std::wstring(target.host), c.host);
    EXPECT_EQ(std::wstring(target.service), c.service);
    EXPECT_EQ(target.localPort, c.localPort);
    EXPECT_EQ(target.redundancy, c.redundancy);
    EXPECT_EQ(target.t38Version, c.version);
}

const unsigned long kRedundancy = Devices::kT38DefaultRedundancy;
INSTANTIATE_TEST_SUITE_P(
    Options, T38Names,
    ::testing::Values(T38Name{L"t38:udp:127.0.0.1:4000", L"127.0.0.1", L"4000", 0, kRedundancy, 0},
                      T38Name{L"T38:UDP:gw.example:5004,local=6004", L"gw.example", L"5004", 6004, kRedundancy, 0},
                      T38Name{L"t38:udp:10.1.2.3:4000,redundancy=0,version=3", L"10.1.2.3", L"4000", 0, 0, 3},
                      T38Name{L"t38:udp:h:1,Version=2,LOCAL=65535,redundancy=8", L"h", L"1", 65535, 8, 2},
                      T38Name{L"t38:udp:h:1,version=0,version=1", L"h", L"1", 0, kRedundancy, 1}));

TEST(T38Capture, TakesTheRestOfTheName) {
    PortTarget target;
    ASSERT_EQ(CheckPortName(L"t38:udp:h:4000,redundancy=2,capture=C:\\caps\\a,b.t38", &target), PortNameProblem::None);
    EXPECT_EQ(std::wstring(target.capturePath), L"C:\\caps\\a,b.t38");
    EXPECT_EQ(target.redundancy, 2u);
    EXPECT_EQ(CheckPortName(L"t38:udp:h:4000,capture=", &target), PortNameProblem::T38Option);
    EXPECT_EQ(CheckPortName(L"t38:udp:h:4000", &target), PortNameProblem::None);
    EXPECT_EQ(std::wstring(target.capturePath), L"");
    EXPECT_EQ(target.paced, 1u);
    EXPECT_EQ(CheckPortName(L"t38:udp:h:4000,pace=0", &target), PortNameProblem::None);
    EXPECT_EQ(target.paced, 0u);
    EXPECT_EQ(CheckPortName(L"t38:udp:h:4000,pace=2", &target), PortNameProblem::T38Option);
}

struct SipName {
    const wchar_t* text;
    const wchar_t* user;
    const wchar_t* host;
    const wchar_t* service;
    const wchar_t* password;
    const wchar_t* authUser;
    unsigned long registerSeconds, localPort, mediaPort, ringSeconds, redundancy, version;
};

class SipNames : public ::testing::TestWithParam<SipName> {};

TEST_P(SipNames, GiveTheirParts) {
    const SipName& c = GetParam();
    PortTarget target;
    ASSERT_EQ(CheckPortName(c.text, &target), PortNameProblem::None) << c.text;
    EXPECT_EQ(target.kind, PortKind::T38Sip);
    EXPECT_EQ(std::wstring(target.sipUser), c.user);
    EXPECT_EQ(std::wstring(target.host), c.host);
    EXPECT_EQ(std::wstring(target.service), c.service);
    EXPECT_EQ(std::wstring(target.sipPassword), c.password);
    EXPECT_EQ(std::wstring(target.sipAuthUser), c.authUser);
    EXPECT_EQ(target.registerSeconds, c.registerSeconds);
    EXPECT_EQ(target.localPort, c.localPort);
    EXPECT_EQ(target.mediaPort, c.mediaPort);
    EXPECT_EQ(target.ringSeconds, c.ringSeconds);
    EXPECT_EQ(target.redundancy, c.redundancy);
    EXPECT_EQ(target.t38Version, c.version);
}

INSTANTIATE_TEST_SUITE_P(
    Options, SipNames,
    ::testing::Values(
        SipName{L"t38:sip:5551000@127.0.0.1", L"5551000", L"127.0.0.1", L"5060", L"", L"", 0, 0, 0, 0, kRedundancy, 0},
        SipName{L"T38:SIP:fax@pbx.example:5080,password=s3cr=t!,auth=acct-7,register=300,local=5062,"
                L"media=40000,ring=30,redundancy=1,version=2",
                L"fax", L"pbx.example", L"5080", L"s3cr=t!", L"acct-7", 300, 5062, 40000, 30, 1, 2},
        SipName{L"t38:sip:+4930.1*2@[::1]", L"+4930.1*2", L"::1", L"5060", L"", L"", 0, 0, 0, 0, kRedundancy, 0},
        SipName{L"t38:sip:f@[::1]:5070,ring=600", L"f", L"::1", L"5070", L"", L"", 0, 0, 0, 600, kRedundancy, 0}));

TEST(PortNameLength, NamesOfTheLimitOrMoreAreRefused) {
    PortTarget target;
    std::wstring longest = L"tcp:" + std::wstring(Devices::kMaxPortName - 1 - 9, L'h') + L":7001";
    EXPECT_EQ(CheckPortName(longest.c_str(), &target), PortNameProblem::None);
    std::wstring tooLong = longest + L"0";
    EXPECT_EQ(CheckPortName(tooLong.c_str(), &target), PortNameProblem::TooLong);
}

TEST(PortNameProblems, EachHasItsOwnSentence) {
    const PortNameProblem all[] = {PortNameProblem::Missing,      PortNameProblem::TooLong,
                                   PortNameProblem::UnknownForm,  PortNameProblem::ComNumber,
                                   PortNameProblem::LineSettings, PortNameProblem::BaudRate,
                                   PortNameProblem::NoTcpPort,    PortNameProblem::TcpPort,
                                   PortNameProblem::Host,         PortNameProblem::T38Option};
    for (PortNameProblem a : all) {
        for (PortNameProblem b : all) {
            if (a != b) {
                EXPECT_NE(std::wstring(DescribePortNameProblem(a)), DescribePortNameProblem(b));
            }
        }
    }
    EXPECT_EQ(std::wstring(DescribePortNameProblem(PortNameProblem::None)), L"");
}

}  // namespace
