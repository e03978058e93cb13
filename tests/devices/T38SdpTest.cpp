// Session descriptions of fax calls: T.38 offers as peers write them, audio recognised,
// broken descriptions refused, and what this end offers and answers read back by the parser.
#include <gtest/gtest.h>

#include <string>

#include "devices/sip/T38Sdp.h"

namespace {

using namespace Devices;
using namespace Devices::Sip;

SdpProblem Parse(const std::string& text, SessionDescription* description) {
    return ParseSdp(Text{text.data(), static_cast<unsigned long>(text.size())}, description);
}

const char kOffer[] =
    "v=0\r\n"
    "o=- 1 1 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.2\r\n"
    "t=0 0\r\n"
    "m=audio 0 RTP/AVP 0\r\n"
    "m=image 4000 udptl t38\r\n"
    "c=IN IP4 127.0.0.3\r\n"
    "a=T38FaxVersion:1\r\n"
    "a=T38MaxBitRate:9600\r\n"
    "a=T38FaxFillBitRemoval\r\n"
    "a=t38faxratemanagement:localTCF\r\n"
    "a=T38FaxMaxBuffer:2000\r\n"
    "a=T38FaxMaxDatagram:400\r\n"
    "a=T38FaxUdpEC:t38UDPFEC\r\n";

TEST(T38Sdp, ReadsAnOfferOfT38) {
    SessionDescription offer;
    ASSERT_EQ(Parse(kOffer, &offer), SdpProblem::None);
    ASSERT_EQ(offer.mediaCount, 2u);
    EXPECT_FALSE(offer.HasAudio());  // port 0: put aside
    ASSERT_EQ(offer.T38Index(), 1);
    EXPECT_STREQ(offer.media[0].address, "127.0.0.2");
    EXPECT_STREQ(offer.media[1].address, "127.0.0.3");
    EXPECT_EQ(offer.media[1].port, 4000u);
    EXPECT_EQ(offer.t38.version, 1u);
    EXPECT_EQ(offer.t38.maxBitRate, 9600u);
    EXPECT_TRUE(offer.t38.fillBitRemoval);
    EXPECT_EQ(offer.t38.rateManagement, T38RateManagement::LocalTcf);
    EXPECT_EQ(offer.t38.maxBuffer, 2000u);
    EXPECT_EQ(offer.t38.maxDatagram, 400u);
    EXPECT_EQ(offer.t38.errorCorrection, T38ErrorCorrection::Fec);
}

TEST(T38Sdp, RecognisesAudioOnly) {
    SessionDescription offer;
    ASSERT_EQ(Parse("v=0\no=- 1 1 IN IP4 h\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0 8\n", &offer),
              SdpProblem::None);
    EXPECT_TRUE(offer.HasAudio());
    EXPECT_EQ(offer.T38Index(), -1);
}

TEST(T38Sdp, RefusesBrokenDescriptions) {
    const std::string head = "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\n";
    const std::string image = "m=image 4000 udptl t38\r\n";
    const struct {
        std::string text;
        SdpProblem problem;
    } cases[] = {
        {"", SdpProblem::NotSdp},
        {"o=- 1 1 IN IP4 h\r\nv=0\r\n", SdpProblem::NotSdp},
        {"v=1\r\n", SdpProblem::NotSdp},
        {head + "garbage\r\n", SdpProblem::LineSyntax},
        {head + std::string("s=a\x01\r\n"), SdpProblem::LineSyntax},
        {head + "c=IN IPX 1.2.3.4\r\n" + image, SdpProblem::Connection},
        {head + "c=IN IP4 " + std::string(kMaxSdpAddress, '1') + "\r\n" + image, SdpProblem::Connection},
        {head + image, SdpProblem::NoConnection},
        {head + "c=IN IP4 h\r\nm=image\r\n", SdpProblem::MediaLine},
        {head + "c=IN IP4 h\r\nm=image 70000 udptl t38\r\n", SdpProblem::MediaLine},
        {head + "c=IN IP4 h\r\nm=image -1 udptl t38\r\n", SdpProblem::MediaLine},
        {head + "c=IN IP4 h\r\n" + image + "a=T38FaxVersion:9\r\n", SdpProblem::T38Attribute},
        {head + "c=IN IP4 h\r\n" + image + "a=T38MaxBitRate:fast\r\n", SdpProblem::T38Attribute},
        {head + "c=IN IP4 h\r\n" + image + "a=T38FaxRateManagement:remoteTCF\r\n", SdpProblem::T38Attribute},
        {head + "c=IN IP4 h\r\n" + image + "a=T38FaxUdpEC:t38UDPMagic\r\n", SdpProblem::T38Attribute},
        {head + "c=IN IP4 h\r\n" + image + "a=T38FaxFillBitRemoval:2\r\n", SdpProblem::T38Attribute},
    };
    for (const auto& c : cases) {
        SessionDescription description;
        EXPECT_EQ(Parse(c.text, &description), c.problem) << c.text;
        EXPECT_STRNE(DescribeSdpProblem(c.problem), "");
    }
    std::string many = head + "c=IN IP4 h\r\n";
    for (unsigned long i = 0; i <= kMaxSdpMedia; ++i) many += image;
    SessionDescription description;
    EXPECT_EQ(Parse(many, &description), SdpProblem::TooManyMedia);
}

T38Attributes Ours() {
    T38Attributes ours;
    ours.version = 3;
    ours.maxBitRate = 14400;
    ours.maxBuffer = 8000;
    ours.maxDatagram = 1400;
    ours.fillBitRemoval = false;
    return ours;
}

TEST(T38Sdp, AnswersAnOfferWithTheLowerTermsAndRefusesTheRest) {
    SessionDescription offer;
    ASSERT_EQ(Parse(kOffer, &offer), SdpProblem::None);
    const T38Attributes answer = AnswerT38(offer.t38, Ours(), false);
    EXPECT_EQ(answer.version, 1u);
    EXPECT_EQ(answer.maxBitRate, 9600u);
    EXPECT_EQ(answer.rateManagement, T38RateManagement::LocalTcf);
    EXPECT_EQ(answer.errorCorrection, T38ErrorCorrection::Redundancy);  // FEC not supported here
    EXPECT_FALSE(answer.fillBitRemoval);
    EXPECT_EQ(answer.maxDatagram, 1400u);
    EXPECT_EQ(AnswerT38(offer.t38, Ours(), true).errorCorrection, T38ErrorCorrection::Fec);

    char buffer[1024];
    TextWriter out(buffer, sizeof buffer);
    SdpOrigin origin;
    origin.sessionId = 77;
    origin.version = 2;
    origin.address = TextOf("127.0.0.9");
    WriteT38Answer(origin, offer, offer.T38Index(), 6000, answer, out);
    ASSERT_FALSE(out.Overflowed());
    const std::string written(buffer, out.Length());
    EXPECT_NE(written.find("m=audio 0 RTP/AVP 0\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("o=- 77 2 IN IP4 127.0.0.9\r\n"), std::string::npos) << written;

    SessionDescription back;
    ASSERT_EQ(ParseSdp(out.Written(), &back), SdpProblem::None) << written;
    ASSERT_EQ(back.mediaCount, 2u);
    ASSERT_EQ(back.T38Index(), 1);
    EXPECT_EQ(back.media[1].port, 6000u);
    EXPECT_STREQ(back.media[1].address, "127.0.0.9");
    EXPECT_EQ(back.t38.version, answer.version);
    EXPECT_EQ(back.t38.maxBitRate, answer.maxBitRate);
    EXPECT_EQ(back.t38.rateManagement, answer.rateManagement);
    EXPECT_EQ(back.t38.maxBuffer, answer.maxBuffer);
    EXPECT_EQ(back.t38.maxDatagram, answer.maxDatagram);
    EXPECT_EQ(back.t38.errorCorrection, answer.errorCorrection);
}

TEST(T38Sdp, AnOfferReadsBackAndAShortBufferIsRefused) {
    SdpOrigin origin;
    origin.sessionId = 1;
    origin.version = 1;
    origin.address = TextOf("127.0.0.1");
    for (T38ErrorCorrection correction :
         {T38ErrorCorrection::None, T38ErrorCorrection::Redundancy, T38ErrorCorrection::Fec}) {
        T38Attributes settings = Ours();
        settings.errorCorrection = correction;
        settings.transcodingMmr = correction == T38ErrorCorrection::Fec;
        char buffer[512];
        TextWriter out(buffer, sizeof buffer);
        WriteT38Offer(origin, 4100, settings, out);
        ASSERT_FALSE(out.Overflowed());
        SessionDescription back;
        ASSERT_EQ(ParseSdp(out.Written(), &back), SdpProblem::None);
        EXPECT_EQ(back.T38Index(), 0);
        EXPECT_EQ(back.t38.errorCorrection, correction);
        EXPECT_EQ(back.t38.transcodingMmr, settings.transcodingMmr);
        char tiny[40];
        TextWriter shortOut(tiny, sizeof tiny);
        WriteT38Offer(origin, 4100, settings, shortOut);
        EXPECT_TRUE(shortOut.Overflowed());
        EXPECT_LE(shortOut.Length(), sizeof tiny);
    }
}

}  // namespace
