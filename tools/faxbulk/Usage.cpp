#include "tools/faxbulk/Usage.h"

#include <cstdio>

#include "tools/common/ToolVersion.h"
#include "tools/faxbulk/LogFlagNames.h"

namespace FaxBulk {

void PrintUsage() {
    Tools::PrintVersion("faxbulk");
    printf(
        "faxbulk: drive a fax device through trelwinfax32.dll, and set up its logging.\n"
        "\n"
        "  faxbulk PORT [ACTION...]     open PORT, run the actions in order, close\n"
        "    PORT: loop | COMn[:BAUD][:rtscts|:xonxoff|:none] | \\\\.\\COMn[...] | tcp:HOST:PORT\n"
        "          | rfc2217:HOST:PORT[:BAUD][:FLOW]\n"
        "    send TEXT        send TEXT; escapes \\r \\n \\t \\0 \\\\ \\xHH\n"
        "    send-file FILE   send the bytes of FILE (progress bar for large files)\n"
        "    echo-file FILE   send FILE piece by piece and check that an echoing device\n"
        "                     (loop, or a TCP echo) returns it unchanged\n"
        "    read MS          print what arrives within MS milliseconds\n"
        "    available        print the number of bytes waiting\n"
        "    flush            drain waiting input\n"
        "\n"
        "  faxbulk log on  (PROGRAM.exe [--module NAME [--source FILE]] | --all) [--force]\n"
        "                  [--file PATH] [--options LIST] [--categories LIST] [--detail N] [--poll SECONDS]\n"
        "      writes LogFileName, LogOptions, LogCategories (and LogInfoDetailLevel) under\n"
        "      HKCU\\Software\\Daxtel\\Orvik\\Logging[\\PROGRAM.exe[\\NAME[\\FILE]]];\n"
        "      --poll writes LogParmsPollTime at the root. Defaults: --file %%TEMP%%\\PROGRAM.log\n"
        "      --options date,time,tid,indent,duration --categories entry,exit,ip,error,header\n"
        "      This DLL's module is KavrelFaxAPI; its source file is faxcompio.\n"
        "      PROGRAM must end in .exe unless --force is given.\n"
        "  faxbulk log off (PROGRAM.exe [--module NAME [--source FILE]] | --all)\n"
        "      removes that level (for --all: the root's own values)\n"
        "  faxbulk log show [PROGRAM.exe]   prints the current settings\n"
        "    options:    %s (or numbers)\n"
        "    categories: %s (or numbers)\n"
        "\n"
        "  faxbulk fax send PORT NUMBER PAGE... | fax receive PORT OUTFILE   (options anywhere after send/receive:\n"
        "      --rate BPS --fine|--standard --id TEXT --rings N --timeout S --capture FILE --pbm --ecm on|off|64;\n"
        "      receive: --min-good-lines PCT (95) --max-bad-run N (5) --max-pages N (1000); see README)\n"
        "  faxbulk show-log FILE        print a UTF-16 log file as UTF-8 (disk files only)\n"
        "  faxbulk show-log FILE [--html OUT] [--trace-json OUT] [--json [--follow]]\n"
        "      --html: a timeline page; --trace-json: for Perfetto or chrome://tracing;\n"
        "      --json: one JSON object per line on stdout (--follow: keep reading, as tail -f)\n"
        "      --capture CAP (with --html): the modem lane of a fax session's capture beside the calls\n"
        "  faxbulk show-capture CAP [--html OUT]   a fax session's capture (fax ... --capture)\n"
        "      as text: AT commands and results, T.30 frames, TCF and pages, silences\n"
        "  faxbulk --help               this text\n"
        "  faxbulk --version            the version\n"
        "\n"
        "Exit codes: 0 ok, 1 usage, 2 library missing, 3 open failed, 4 write failed,\n"
        "5 read failed, 6 file error, 7 registry error, 8 echo differs, 9 out of memory or\n"
        "internal failure; fax: 10 no answer, 11 refused, 12 line lost or protocol failure,\n"
        "13 bad page file, 14 a page refused (RTN) never confirmed, 15 --max-pages reached.\n",
        AllBitNames(BitWord::Options).c_str(), AllBitNames(BitWord::Categories).c_str());
}

}  // namespace FaxBulk
