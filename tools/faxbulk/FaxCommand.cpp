#include "tools/faxbulk/FaxCommand.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "fax/modem/DialString.h"
#include "fax/page/HeaderLine.h"
#include "fax/page/PageFiles.h"
#include "fax/page/TiffPageFile.h"
#include "fax/session/ReceiveSession.h"
#include "fax/session/SendSession.h"
#include "fax/t30/StationId.h"
#include "tools/common/NumberArgument.h"
#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ConsoleStop.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/faxbulk/LoadProduct.h"
#include "tools/faxbulk/SendPreparation.h"
#include "tools/faxbulk/OpenFailure.h"
#include "tools/faxbulk/OutputFiles.h"
#include "tools/faxbulk/ProcessResources.h"
#include "tools/faxbulk/Redial.h"
#include "tools/faxbulk/SessionJson.h"
#include "tools/faxbulk/StationIdSetting.h"
#include "tools/faxbulk/Usage.h"

namespace FaxBulk {

namespace {

constexpr unsigned kRates[] = {2400, 4800, 7200, 9600, 12000, 14400};
constexpr unsigned kMaxRings = 20;
constexpr unsigned kMaxTimeoutSeconds = 86400;

struct FaxArguments {
    std::vector<std::string> positional;
    unsigned rate = 14400;
    bool fine = true;
    std::string id;
    bool idGiven = false;
    unsigned rings = 1;
    unsigned timeout = 0;  // the whole session at most (0: no limit but each page's and T.30's own)
    std::string capture;
    bool pbm = false;
    bool ecm = true;
    bool ecmSmallFrames = false;
    Fax::PageQualityPolicy quality;
    unsigned maxPages = Fax::kDefaultMaxPages;
    Fax::PageCoding coding = Fax::PageCoding::Mmr;   // the best coding to use on the line
    Fax::PageCoding store = Fax::PageCoding::Mh;     // the coding of received pages' file
    unsigned calls = 1;                              // calls to take; 0: for ever
    bool numbered = false;                           // --calls given: a file per call
    bool overwrite = false;                          // an existing OUTFILE may be replaced
    std::string header = Fax::kDefaultHeaderFormat;  // the header line on sent pages
    bool headerOn = true;
    std::string json;      // --json FILE or "-": the result as JSON too
    unsigned retries = 0;  // dials again after BUSY or NO ANSWER
    unsigned retryWait = kDefaultRetryWaitSeconds;
    bool resources = false;  // the process's memory and handles after each call
    bool help = false;
};

constexpr unsigned kMaxCalls = 1000000;

// "mh", "mr" or "mmr"; false for anything else.
bool ParseCoding(const std::string& name, Fax::PageCoding& coding) {
    static const Fax::PageCoding codings[] = {Fax::PageCoding::Mh, Fax::PageCoding::Mr, Fax::PageCoding::Mmr};
    for (Fax::PageCoding one : codings) {
        std::string lower = Fax::CodingName(one);
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        if (lower == name) {
            coding = one;
            return true;
        }
    }
    return false;
}

int Fail(int code, const std::string& message) {
    fprintf(stderr, "faxbulk fax: %s\n", message.c_str());
    return code;
}

// Digits only, no sign, no spaces, within [low, high].
bool ParseNumber(const std::string& text, unsigned low, unsigned high, unsigned& value) {
    uint64_t parsed = 0;
    if (!Tools::ParseNumberArgument(text, high, Tools::NumberBase::kDecimal, parsed) || parsed < low) return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

bool IsRate(unsigned rate) {
    for (unsigned known : kRates)
        if (known == rate) return true;
    return false;
}

// Options and positional arguments; false with the message in error.
bool ParseArguments(const std::vector<std::string>& args, FaxArguments& parsed, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--rate" || arg == "--id" || arg == "--rings" || arg == "--timeout" ||
                                arg == "--capture" || arg == "--ecm" || arg == "--min-good-lines" ||
                                arg == "--max-bad-run" || arg == "--max-pages" || arg == "--coding" ||
                                arg == "--store" || arg == "--calls" || arg == "--json" || arg == "--retries" ||
                                arg == "--retry-wait" || arg == "--header";
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "--rate") {
            if (!ParseNumber(args[++i], 2400, 14400, parsed.rate) || !IsRate(parsed.rate)) {
                error = "--rate takes 2400, 4800, 7200, 9600, 12000 or 14400, not \"" + args[i] + "\"";
                return false;
            }
        } else if (arg == "--rings") {
            if (!ParseNumber(args[++i], 1, kMaxRings, parsed.rings)) {
                error = "--rings takes a number from 1 to " + std::to_string(kMaxRings) + ", not \"" + args[i] + "\"";
                return false;
            }
        } else if (arg == "--timeout") {
            if (!ParseNumber(args[++i], 1, kMaxTimeoutSeconds, parsed.timeout)) {
                error = "--timeout takes seconds from 1 to " + std::to_string(kMaxTimeoutSeconds) + ", not \"" +
                        args[i] + "\"";
                return false;
            }
        } else if (arg == "--min-good-lines") {
            if (!ParseNumber(args[++i], 0, 100, parsed.quality.minGoodPercent)) {
                error = "--min-good-lines takes a percentage from 0 to 100, not \"" + args[i] + "\"";
                return false;
            }
        } else if (arg == "--max-bad-run") {
            if (!ParseNumber(args[++i], 0, Fax::kMaxBadRunLimit, parsed.quality.maxBadRun)) {
                error = "--max-bad-run takes a number of lines from 0 to " + std::to_string(Fax::kMaxBadRunLimit) +
                        ", not \"" + args[i] + "\"";
                return false;
            }
        } else if (arg == "--max-pages") {
            if (!ParseNumber(args[++i], 1, Fax::kMaxPagesLimit, parsed.maxPages)) {
                error = "--max-pages takes a number from 1 to " + std::to_string(Fax::kMaxPagesLimit) + ", not \"" +
                        args[i] + "\"";
                return false;
            }
        } else if (arg == "--id") {
            parsed.id = args[++i];
            parsed.idGiven = true;
            std::string reason;
            if (!Fax::T30::IsValidStationId(parsed.id, reason)) {
                error = "--id \"" + parsed.id + "\": " + reason;
                return false;
            }
        } else if (arg == "--ecm") {
            const std::string& mode = args[++i];
            if (mode != "on" && mode != "off" && mode != "64") {
                error = "--ecm takes on, off or 64 (on, with frames of 64 octets), not \"" + mode + "\"";
                return false;
            }
            parsed.ecm = mode != "off";
            parsed.ecmSmallFrames = mode == "64";
        } else if (arg == "--coding" || arg == "--store") {
            if (!ParseCoding(args[++i], arg == "--coding" ? parsed.coding : parsed.store)) {
                error = arg + " takes mh, mr or mmr, not \"" + args[i] + "\"";
                return false;
            }
        } else if (arg == "--calls") {
            parsed.numbered = true;
            if (args[++i] == "forever") {
                parsed.calls = 0;
            } else if (!ParseNumber(args[i], 1, kMaxCalls, parsed.calls)) {
                error = "--calls takes a number from 1 to " + std::to_string(kMaxCalls) + " or forever, not \"" +
                        args[i] + "\"";
                return false;
            }
        } else if (arg == "--retries") {
            if (!ParseNumber(args[++i], 0, kMaxRetries, parsed.retries)) {
                error =
                    "--retries takes a number from 0 to " + std::to_string(kMaxRetries) + ", not \"" + args[i] + "\"";
                return false;
            }
        } else if (arg == "--retry-wait") {
            if (!ParseNumber(args[++i], 1, kMaxRetryWaitSeconds, parsed.retryWait)) {
                error = "--retry-wait takes seconds from 1 to " + std::to_string(kMaxRetryWaitSeconds) + ", not \"" +
                        args[i] + "\"";
                return false;
            }
        } else if (arg == "--json") {
            parsed.json = args[++i];
            if (parsed.json.empty()) {
                error = "--json takes a file name or -";
                return false;
            }
        } else if (arg == "--help") {
            parsed.help = true;
        } else if (arg == "--capture") {
            parsed.capture = args[++i];
        } else if (arg == "--fine" || arg == "--standard") {
            parsed.fine = arg == "--fine";
        } else if (arg == "--pbm") {
            parsed.pbm = true;
        } else if (arg == "--overwrite") {
            parsed.overwrite = true;
        } else if (arg == "--header") {
            parsed.header = args[++i];
            const std::string problem = Fax::HeaderFormatProblem(parsed.header);
            if (!problem.empty()) {
                error = "--header \"" + parsed.header + "\": " + problem;
                return false;
            }
        } else if (arg == "--no-header") {
            parsed.headerOn = false;
        } else if (arg == "--resources") {
            parsed.resources = true;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            error = "unknown option " + arg + " (faxbulk --help)";
            return false;
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return true;
}

std::string DefaultStationId() {
    const StationIdSetting setting = ReadStationIdSetting();
    if (!setting.refused.empty()) {
        fprintf(stderr, "faxbulk fax: the registry's StationId \"%s\" is not used: %s\n", setting.value.c_str(),
                setting.refused.c_str());
    }
    return setting.Id();
}

std::string StationId(const FaxArguments& parsed) { return parsed.idGiven ? parsed.id : DefaultStationId(); }

void PrintProgress(const std::string& line) { fprintf(stderr, "fax: %s\n", line.c_str()); }

int ExitCodeFor(Fax::SessionOutcome outcome) {
    switch (outcome) {
        case Fax::SessionOutcome::Confirmed: return kExitOk;
        case Fax::SessionOutcome::NoAnswer: return kExitNoAnswer;
        case Fax::SessionOutcome::Refused: return kExitRefused;
        case Fax::SessionOutcome::ChannelOpen: return kExitOpen;
        case Fax::SessionOutcome::CaptureFile: return kExitFile;
        case Fax::SessionOutcome::Failed: return kExitLineLost;
        case Fax::SessionOutcome::PagesRefused: return kExitPagesRefused;
        case Fax::SessionOutcome::PageLimit: return kExitPageLimit;
        case Fax::SessionOutcome::PageFile: return kExitFile;
        case Fax::SessionOutcome::Interrupted: return kExitInterrupted;
    }
    return kExitLineLost;
}

// The reason of a port that did not open in words.
void ExplainOpenFailure(Fax::SessionReport& report) {
    if (report.outcome == Fax::SessionOutcome::ChannelOpen) report.reason += ": " + OpenFailureText(report.openError);
}

// The summary line of a session, on stdout (on stderr when the JSON result goes to stdout), and
// its JSON result where asked; the session's exit code, or kExitFile when the JSON could not
// be written.
int Report(const std::string& what, const Fax::SessionReport& report, SessionJsonOutput& json, SessionJsonFields fields,
           const std::string& after = std::string()) {
    FILE* summary = json.ToStandardOutput() ? stderr : stdout;
    fprintf(summary, "%s%s\n", Fax::SummaryLine(what.c_str(), report).c_str(), after.c_str());
    fflush(summary);
    fields.exitCode = ExitCodeFor(report.outcome);
    std::string error;
    if (json.Wanted() && !json.Write(SessionJson(report, fields), error)) return Fail(kExitFile, error);
    return fields.exitCode;
}

// Every page of the files in order; a page brought to the fax grid is said on a progress line.
// A PBM file has no resolution of its own, and converted pages need one: the command line gives it.
int LoadPages(const FaxArguments& parsed, std::vector<Fax::PageImage>& pages) {
    Fax::PageLoadSettings settings;
    settings.fine = parsed.fine;
    for (size_t i = 2; i < parsed.positional.size(); ++i) {
        const std::string& path = parsed.positional[i];
        std::vector<Fax::PageImage> filePages;
        Fax::ConversionNotes notes;
        std::string error;
        if (!Fax::LoadPageFile(path, filePages, error, settings, &notes))
            return Fail(kExitBadPage, error + "; nothing was sent");
        for (size_t k = 0; k < notes.size(); ++k)
            if (!notes[k].empty())
                PrintProgress("page " + std::to_string(pages.size() + k + 1) + " (" + path + "): " + notes[k]);
        pages.insert(pages.end(), filePages.begin(), filePages.end());
    }
    return kExitOk;
}

int Send(const FaxArguments& parsed) {
    if (parsed.positional.size() < 3) return Fail(kExitUsage, "fax send needs PORT NUMBER PAGE...");
    const std::string dialProblem = Fax::DialStringProblem(parsed.positional[1]);
    if (!dialProblem.empty()) return Fail(kExitUsage, dialProblem + "; nothing was dialled");
    Fax::SendOptions options;
    int code = LoadPages(parsed, options.pages);
    if (code != kExitOk) return code;
    Tools::ProductLibrary library;
    std::string error;
    if (!LoadProduct(library, error)) return Fail(kExitLibrary, error);
    options.port = parsed.positional[0];
    options.number = parsed.positional[1];
    options.maxBitsPerSecond = parsed.rate;
    options.localId = StationId(parsed);
    if (parsed.headerOn) AddHeaderLines(options.pages, parsed.header, options.localId);
    TellLineTime(options.pages, parsed.rate, parsed.coding, parsed.ecm, PrintProgress);
    options.timeoutSeconds = parsed.timeout;
    options.capturePath = parsed.capture;
    options.ecm = parsed.ecm;
    options.ecmSmallFrames = parsed.ecmSmallFrames;
    options.maxCoding = parsed.coding;
    options.stop = &ConsoleStopSignal();
    SessionJsonOutput json(parsed.json);
    SessionJsonFields fields;
    Fax::SessionReport report;
    // With --retries, a busy number or one nobody answers is dialled again after --retry-wait.
    for (fields.dials = 1;; ++fields.dials) {
        report = Fax::RunSendSession(library, options, PrintProgress);
        ExplainOpenFailure(report);
        if (fields.dials > parsed.retries || !IsWorthRedialling(report)) break;
        PrintProgress(report.reason + ": dialling again in " + std::to_string(parsed.retryWait) + " s (dial " +
                      std::to_string(fields.dials + 1) + " of " + std::to_string(parsed.retries + 1) + ")");
        if (!WaitBeforeRedial(parsed.retryWait, ConsoleStopSignal())) {
            report.outcome = Fax::SessionOutcome::Interrupted;
            report.reason = std::string("interrupted (") + ConsoleStopSignal().Why() + ") while waiting to dial again";
            break;
        }
    }
    const std::string after = fields.dials > 1 ? " (" + std::to_string(fields.dials) + " dials)" : std::string();
    return Report("fax send", report, json, fields, after);
}

// OUTFILE itself, or with --calls the call's number before its extension (rx.tif: rx.001.tif).
std::string OutputFile(const FaxArguments& parsed, unsigned number) {
    return parsed.numbered ? NumberedFile(parsed.positional[1], number) : parsed.positional[1];
}

// Each page goes to the call's file (and FILE.NNN.pbm with --pbm) the moment it is confirmed.
class ReceivedPageWriter {
public:
    ReceivedPageWriter(const FaxArguments& parsed, const std::string& path)
        : m_tiff(path, parsed.store), m_pbm(parsed.pbm) {}

    bool Keep(const Fax::PageImage& page, std::string& error) {
        if (!m_tiff.Add(page, error)) return false;
        if (!m_pbm) return true;
        char suffix[24];
        snprintf(suffix, sizeof suffix, ".%03u.pbm", m_tiff.Pages());
        return Fax::WritePbm(m_tiff.Path() + suffix, page, error);
    }
    unsigned Pages() const { return m_tiff.Pages(); }
    const std::string& Path() const { return m_tiff.Path(); }

private:
    Fax::TiffPageFile m_tiff;
    bool m_pbm;
};

// One call answered, its pages written as they come, its summary printed; the call's exit code.
// The file is checked first: a call whose pages could not be kept is never answered.
int ReceiveCall(const Tools::ProductLibrary& library, const FaxArguments& parsed, SessionJsonOutput& json,
                unsigned call, unsigned number) {
    const std::string path = OutputFile(parsed, number);
    const std::string problem = OutputFileProblem(path, parsed.overwrite, parsed.pbm);
    if (!problem.empty()) return Fail(kExitOutput, problem + "; no call was answered");
    ReceivedPageWriter writer(parsed, path);
    Fax::ReceiveOptions options;
    options.port = parsed.positional[0];
    options.localId = StationId(parsed);
    options.rings = parsed.rings;
    options.maxBitsPerSecond = parsed.rate;
    options.timeoutSeconds = parsed.timeout;
    options.capturePath = parsed.capture;
    options.ecm = parsed.ecm;
    options.maxCoding = parsed.coding;
    options.quality = parsed.quality;
    options.maxPages = parsed.maxPages;
    options.stop = &ConsoleStopSignal();
    options.keepPage = [&writer](const Fax::PageImage& page, std::string& reason) { return writer.Keep(page, reason); };
    Fax::SessionReport report = Fax::RunReceiveSession(library, options, PrintProgress);
    if (writer.Pages() > 0) fprintf(stderr, "fax: %u pages written to %s\n", writer.Pages(), writer.Path().c_str());
    const std::string what = parsed.numbered ? "fax receive: call " + std::to_string(call) : std::string("fax receive");
    ExplainOpenFailure(report);
    SessionJsonFields fields;
    fields.command = "receive";
    fields.call = parsed.numbered ? call : 0;
    fields.file = writer.Pages() > 0 ? writer.Path() : std::string();
    const int code = Report(what, report, json, fields,
                            parsed.numbered && writer.Pages() > 0 ? ", " + writer.Path() : std::string());
    return code;
}

// Calls in a row whose pages could not be stored that end a loop of calls: the fault persists.
constexpr unsigned kStoringFailuresInARow = 2;

// Whether the next call of a loop would fail as this one did.
bool EndsTheLoop(int code, unsigned storingFailuresInARow) {
    if (code == kExitLibrary || code == kExitOpen || code == kExitOutput || code == kExitInterrupted) return true;
    return code == kExitFile && storingFailuresInARow >= kStoringFailuresInARow;
}

// Call after call (--calls), numbered on after the highest number already in OUTFILE's folder:
// the exit code of the last call that failed, else 0.
int Receive(const FaxArguments& parsed) {
    if (parsed.positional.size() != 2) return Fail(kExitUsage, "fax receive needs PORT OUTFILE");
    // Every file is checked again before its call; the first also before the library loads.
    const unsigned firstNumber = parsed.numbered ? HighestNumberInUse(parsed.positional[1]) + 1 : 0;
    const std::string problem = OutputFileProblem(OutputFile(parsed, firstNumber), parsed.overwrite, parsed.pbm);
    if (!problem.empty()) return Fail(kExitOutput, problem + "; no call was answered");
    Tools::ProductLibrary library;
    std::string error;
    if (!LoadProduct(library, error)) return Fail(kExitLibrary, error);
    int result = kExitOk;
    unsigned storingFailures = 0;
    SessionJsonOutput json(parsed.json);
    for (unsigned call = 1; parsed.calls == 0 || call <= parsed.calls; ++call) {
        const int code = ReceiveCall(library, parsed, json, call, firstNumber + call - 1);
        if (parsed.resources) PrintProgress("after call " + std::to_string(call) + ": " + ProcessResourcesText());
        if (code != kExitOk) result = code;
        storingFailures = code == kExitFile ? storingFailures + 1 : 0;
        if (EndsTheLoop(code, storingFailures)) break;
    }
    return result;
}

}  // namespace

int RunFaxCommand(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "--help") {
        PrintFaxUsage();
        return kExitOk;
    }
    if (args.empty() || (args[0] != "send" && args[0] != "receive"))
        return Fail(kExitUsage, "say fax send PORT NUMBER PAGE... or fax receive PORT OUTFILE (faxbulk fax --help)");
    FaxArguments parsed;
    std::string error;
    if (!ParseArguments(std::vector<std::string>(args.begin() + 1, args.end()), parsed, error))
        return Fail(kExitUsage, error);
    if (parsed.help) {
        PrintFaxUsage();
        return kExitOk;
    }
    return args[0] == "send" ? Send(parsed) : Receive(parsed);
}

}  // namespace FaxBulk
