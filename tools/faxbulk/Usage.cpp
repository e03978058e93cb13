#include "tools/faxbulk/Usage.h"

#include <cstdio>

#include "tools/common/ToolVersion.h"
#include "tools/faxbulk/LogFlagNames.h"

namespace FaxBulk {

namespace {

void PrintPortSection() {
    printf(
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
        "    A COM port is one program's at a time: another program's open is refused (exit code 3,\n"
        "    \"in use by another program\"). Ctrl-C ends the actions, closes the port (exit code 16).\n");
}

void PrintLogSection() {
    printf(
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
        "    categories: %s (or numbers)\n",
        AllBitNames(BitWord::Options).c_str(), AllBitNames(BitWord::Categories).c_str());
}

void PrintShowSection() {
    printf(
        "  faxbulk show-log FILE        print a UTF-16 log file as UTF-8 (disk files only)\n"
        "  faxbulk show-log FILE [--html OUT] [--trace-json OUT] [--json [--follow]]\n"
        "      --html: a timeline page; --trace-json: for Perfetto or chrome://tracing (each file\n"
        "      written is named with the lines it holds); --json: one JSON object per line on\n"
        "      stdout (--follow: keep reading, as tail -f)\n"
        "      --capture CAP (with --html): the modem lane of a fax session's capture beside the calls\n"
        "  faxbulk show-capture CAP [--html OUT]   a fax session's capture (fax ... --capture)\n"
        "      as text: AT commands and results, T.30 frames, TCF and pages, silences\n");
}

void PrintExitCodes() {
    printf(
        "Exit codes: 0 ok, 1 usage, 2 library missing, 3 open failed (also: in use by another\n"
        "program), 4 write failed, 5 read failed, 6 file error, 7 registry error, 8 echo differs,\n"
        "9 out of memory or internal failure; fax: 10 no answer, 11 refused, 12 line lost or\n"
        "protocol failure, 13 bad page file, 14 a page never confirmed (RTN, EOR), 15\n"
        "--max-pages reached, 16 interrupted (Ctrl-C, Ctrl-Break, console closed: the port is\n"
        "closed in order, a call hung up), 17 OUTFILE cannot be written or exists.\n");
}

}  // namespace

void PrintUsage() {
    Tools::PrintVersion("faxbulk");
    printf("faxbulk: drive a fax device through trelwinfax32.dll, and set up its logging.\n\n");
    PrintPortSection();
    printf("\n");
    PrintLogSection();
    printf(
        "\n"
        "  faxbulk fax send PORT NUMBER PAGE... | fax receive PORT OUTFILE   (options anywhere after send/receive:\n"
        "      --rate BPS --fine|--standard --id TEXT --rings N --timeout S --capture FILE --pbm --ecm on|off|64\n"
        "      --coding mh|mr|mmr --json FILE|-; send: --retries N --retry-wait S --header FORMAT --no-header;\n"
        "      receive: --store mh|mr|mmr\n"
        "      --calls N|forever --overwrite --min-good-lines PCT (95) --max-bad-run N (5) --max-pages N (1000);\n"
        "      faxbulk fax --help)\n");
    PrintShowSection();
    printf(
        "  faxbulk --help               this text (COMMAND --help: the part of it for one command)\n"
        "  faxbulk --version            the version\n"
        "\n");
    PrintExitCodes();
}

void PrintCommandUsage(const std::string& command) {
    Tools::PrintVersion("faxbulk");
    if (command == "log") {
        PrintLogSection();
    } else if (command == "show-log" || command == "show-capture") {
        PrintShowSection();
    } else {
        PrintPortSection();
    }
    printf("\n");
    PrintExitCodes();
}

void PrintFaxUsage() {
    Tools::PrintVersion("faxbulk");
    std::printf(
        "faxbulk fax: T.30 fax sessions through trelwinfax32.dll and a Class 1 modem.\n"
        "\n"
        "  faxbulk fax send PORT NUMBER PAGE...   dial NUMBER, send every page of the files in order\n"
        "      NUMBER: digits, * # +, ',' (a pause), W (wait for dial tone), P/T (pulse, tone), spaces\n"
        "      and dashes, at most 40 characters; anything else is refused before the port opens\n"
        "  faxbulk fax receive PORT OUTFILE       answer a call, write its pages to OUTFILE (TIFF)\n"
        "\n"
        "Options (anywhere after send or receive):\n"
        "  --rate BPS          fastest rate: 2400, 4800, 7200, 9600, 12000 or 14400 (default)\n"
        "  --fine|--standard   resolution of PBM pages and of converted ones (fax TIFF pages keep their own)\n"
        "  --id TEXT           station identity, up to 20 characters (default: the registry value\n"
        "                      HKCU\\Software\\Trelwin\\faxbulk StationId, else blanks)\n"
        "  --ecm on|off|64     error correction mode (default on; 64: frames of 64 octets)\n"
        "  --coding mh|mr|mmr  the best coding to use (default mmr): the session takes the best both\n"
        "                      sides have: MMR (T.6) only with ECM, MR (T.4 2-D) with or without, MH always\n"
        "  --timeout S         a limit for the whole session, for scripts (default none; a receiver's\n"
        "                      wait for the call counts). Without it T.30's own timers end a call\n"
        "                      whose far end falls silent, and each page sent has a limit of its own:\n"
        "                      4 times its line time at the rate trained, and 120 s. The summary says\n"
        "                      when one of these limits of ours ended the call.\n"
        "  --capture FILE      every modem byte, for faxbulk show-capture\n"
        "  --json FILE|-       the session's result also as one JSON object a line (outcome, exit\n"
        "                      code, pages, rate, coding, ECM, times, remote); -: on stdout, the\n"
        "                      summary line then on stderr\n"
        "  send only:\n"
        "  --retries N         dial again, at most N times (default 0), when the number was busy or\n"
        "                      nobody answered; never after any other failure\n"
        "  --retry-wait S      seconds before dialling again (default 60)\n"
        "  --header FORMAT     the header line added above each page (default \"%%d %%t   %%i   PAGE %%p/%%n\"):\n"
        "                      %%d date, %%t time, %%i station ID, %%p page, %%n pages, %%%% a percent sign\n"
        "  --no-header         no header line\n"
        "  receive only:\n"
        "  --rings N           rings before answering (default 1)\n"
        "  --store mh|mr|mmr   OUTFILE's coding (default mh, TIFF Class F)\n"
        "  --pbm               each page also as OUTFILE.NNN.pbm\n"
        "  --calls N|forever   call after call, OUTFILE numbered per call (rx.tif: rx.001.tif,\n"
        "                      rx.002.tif, ...) on after the highest number already in its folder,\n"
        "                      a summary line each\n"
        "  --resources         after each call a progress line with the process's private bytes and\n"
        "                      handles (for benchmarks of long loops)\n"
        "  --overwrite         an existing OUTFILE (or numbered file) may be replaced; without it\n"
        "                      an existing file is refused (exit code 17, nothing answered)\n"
        "  --min-good-lines PCT  a page with fewer good lines is refused, RTN (default 95)\n"
        "  --max-bad-run N     a page with a longer run of bad lines is refused, RTN (default 5)\n"
        "  --max-pages N       pages one call may bring, at most 1000; at the limit the call ends (default 1000)\n"
        "OUTFILE is checked before the port opens: a name that is empty, a folder, in a folder\n"
        "that is missing or cannot be written, or an existing file without --overwrite is refused\n"
        "with its reason (exit code 17) and no call is answered. With --calls a call whose pages\n"
        "could not be stored does not end the loop, two in a row do.\n"
        "\n"
        "Page files: TIFF (one page per directory, up to 1000 pages and 256 MiB of bitmap per file;\n"
        "compression none, CCITT RLE, group 3 MH or MR, group 4 MMR, LZW, Deflate or PackBits;\n"
        "bitmaps, grey, palette or RGB), PBM, PGM and PPM. A bitmap 1728 pixels wide at 204 x 98,\n"
        "204 x 196, 200 x 100 or 200 x 200 dpi goes as it is; every other page (wider, another\n"
        "resolution, landscape, grey, colour) is brought to the fax page: turned when landscape,\n"
        "scaled to 1728 pixels across (or kept at its size when narrower), grey dithered, each said\n"
        "on a progress line. What cannot be read is refused, saying what was found and what is\n"
        "accepted (exit code 13, nothing dialled). Before dialling, the line time is said, and a\n"
        "page over a minute is warned of.\n"
        "A page from a PDF or PostScript file, with ghostscript:\n"
        "  gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r204x196 -sPAPERSIZE=a4 -sOutputFile=page.tif doc.pdf\n"
        "  (-r204x98 for standard resolution; tiffgray or tiff24nc at any resolution for grey pages)\n"
        "\n"
        "Exit codes: 0 every page confirmed, 1 usage, 2 library missing, 3 port did not open,\n"
        "6 file error (the capture, or a page that could not be stored), 9 out of memory or\n"
        "internal failure, 10 no answer or no call, 11 refused or nothing in common, 12 line lost\n"
        "or protocol failure, 13 bad page file (nothing dialled), 14 a page never confirmed (RTN,\n"
        "or given up with ECM: EOR), 15 --max-pages reached (the call ended), 16 interrupted\n"
        "(Ctrl-C, Ctrl-Break or the console closed: DCN when a call was up, then ATH; the pages\n"
        "confirmed are kept), 17 OUTFILE cannot be written or exists (nothing answered).\n");
}

}  // namespace FaxBulk
