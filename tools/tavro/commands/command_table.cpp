/*
 * Builds the help texts and holds the one table that ties a command's name to its summary,
 * accepted options, flags, help and handler. FindCommand looks a name up in that table and
 * OverviewHelp lists it, so both follow a new entry by themselves. The capture entry is partly
 * generated: its file options, usage and summary come from the signature formats, and its accepted
 * image options from the image option reader. The other help texts are literals that share a few
 * constants, and they have to be kept in step by hand with the option lists beside them.
 */
#include "commands/command_table.h"

#include "commands/commands.h"
#include "ink/image_option_reader.h"
#include "ink/signature_formats.h"
#include "tavro_opos.h"
#include "tavro_paths.h"

namespace tavro_tool {
namespace {

// Shared by the commands that load the library in place, and by OverviewHelp. The configuration's
// name is joined in as an adjacent literal, so TAVRO_CONFIG_FILE_NAME must stay a string literal
// macro. The text starts at column 21, where OptionHelp also puts its texts; keep that when
// editing, or the generated and the written options no longer line up.
constexpr const char* DRIVER_OPTION =
    "  --driver PATH      the driver library to load (default: libTavro_OPOS.so\n"
    "                     next to tavro, else in the library directory found\n"
    "                     from tavro's place as installed (../lib/...), which\n"
    "                     the build tree mirrors); the driver reads\n"
    "                     " TAVRO_CONFIG_FILE_NAME " beside it\n";

// The driver's trace, which every command that loads the driver can ask for.
constexpr const char* TRACE_VARIABLES =
    "\n"
    "environment (read by the driver):\n"
    "  TAVRO_LOG=WHERE    stderr, syslog or a file's path: the driver traces its\n"
    "                     opens, commands, frames and captures there\n"
    "                     (README.md, \"Trace\")\n"
    "  TAVRO_LOG_LEVEL=L  error, info, frames (default) or pen (the pen reports\n"
    "                     too: a signature's coordinates)\n";

// demo copies the library and gives the copy a configuration of its own, so this variant leaves
// out the sentence about the file beside the library.
constexpr const char* DEMO_DRIVER_OPTION =
    "  --driver PATH      the driver library to copy (default: libTavro_OPOS.so\n"
    "                     next to tavro, else in the library directory found\n"
    "                     from tavro's place as installed (../lib/...), which\n"
    "                     the build tree mirrors)\n";

// "  --link LINK" is 13 characters, and 8 blanks bring the text to column 21. It stands just
// before DRIVER_OPTION in each help that shows it.
constexpr const char* LINK_OPTION = "  --link LINK        RS232 (default) or USBHID\n";

// Opens with an empty line because CaptureHelp puts it straight after the usage lines, and closes
// with --seconds and --idle so that the file options made from the formats continue the same list.
// What it promises about order rests on RunCaptureCommand, which checks the files before it loads
// the driver; moving that check would make this text untrue.
constexpr const char* CAPTURE_TEXT =
    "\n"
    "Starts a capture and shows points, strokes and elapsed time while the pen\n"
    "moves. The capture ends on Ctrl-C (or SIGTERM or SIGHUP, or when the reader\n"
    "of its output goes away, as with | head), after --seconds N, or once the\n"
    "pen has been up for --idle S seconds after at least one stroke; either way\n"
    "the pad is told to stop and the files are written. The files are checked\n"
    "before the capture starts: one that cannot be written (also a symbolic link\n"
    "or anything but a regular file) ends the command at once. Each file is\n"
    "written under a fresh name beside it and renamed into place; one that still\n"
    "fails to be written is named, the others are written all the same, and the\n"
    "exit status is 1. When the link does not open or the driver ends the\n"
    "capture, the driver's reason follows the message.\n"
    "\n"
    "  --seconds N        end the capture N seconds after it started\n"
    "  --idle S           end it once the pen has been up S seconds\n";

// Kept apart from CAPTURE_TEXT because the file and image options go between the two. The promise
// that FILE is read before the capture relies on RunCaptureCommand calling PrepareRecordProof
// ahead of LoadDriver. The default limits are written out as plain text, so a change of them in
// the parser has to be repeated here.
constexpr const char* CAPTURE_RECORD_OPTIONS =
    "  --bind FILE        put the SHA-256 of FILE, the document being signed, into\n"
    "                     the capture record (read before the capture starts)\n"
    "  --sign-key KEY     sign the capture record with the Ed25519 private key in\n"
    "                     the PEM file KEY; make one with\n"
    "                     openssl genpkey -algorithm ed25519 -out KEY\n"
    "                     and its public half for tavro verify --key with\n"
    "                     openssl pkey -in KEY -pubout -out KEY.pub\n"
    "  --require CHECK    refuse a signature that is a dot: write nothing and exit 1\n"
    "                     unless it has enough points, strokes, extent (pad units)\n"
    "                     and duration (ms); CHECK is default (points=20,strokes=1,\n"
    "                     extent=100,duration=300) or some of those; the record\n"
    "                     says what was checked and found\n";

// A help's option line: the option padded to the column of the texts, the
// text's further lines indented to it.
std::string OptionHelp(const std::string& option, const std::string& text) {
    // The same column as in the literals above, counted from 0.
    constexpr size_t TEXT_COLUMN = 21;
    std::string line = "  " + option;
    // "  --png FILE" has 12 characters and gets 9 blanks. An option that already reaches the
    // column gets one blank, and its text starts further right. Without that case the unsigned
    // subtraction would wrap for a line of 22 characters or more and ask for a huge string.
    line += std::string(line.size() < TEXT_COLUMN - 1 ? TEXT_COLUMN - line.size() : 1, ' ');
    for (const char c : text) {
        line += c;
        // A text that ended in a line break would leave a row of blanks, so option texts should
        // have none at their end; the final break is added on return.
        if (c == '\n') {
            line += std::string(TEXT_COLUMN, ' ');
        }
    }
    return line + "\n";
}

// tavro capture takes a file option for each signature format.
std::vector<std::string> CaptureOptions() {
    // ParseCommandOptions refuses a name that is not in the lists it gets, so a value option that
    // RunCaptureCommand reads has to be here too. Options without a value do not belong here: the
    // table takes them from ImageFlagNames.
    std::vector<std::string> options = {"link", "driver", "seconds", "idle"};
    for (const SignatureFormat& format : SignatureFormats()) {
        // RunCaptureCommand looks the file up under this same name, so a new signature format gets
        // its option without a change here.
        options.push_back(format.name);
    }
    // ImageOptionNames is called once for each end of the range, so it has to return a reference
    // to one lasting list. Returned by value, the two iterators would belong to different
    // containers.
    options.insert(options.end(), ImageOptionNames().begin(), ImageOptionNames().end());
    options.insert(options.end(), {"bind", "sign-key", "require"});
    return options;
}

std::string CaptureHelp() {
    // The second line starts with 20 blanks, and each format adds a blank and a bracket, so the
    // first bracket stands at column 21, under the one after "tavro capture ".
    std::string usage =
        "usage: tavro capture [--link RS232|USBHID] [--driver PATH] [--seconds N] [--idle S]\n"
        "                    ";
    // Filled in the same loop as the usage line, so the two name the same formats in the same
    // order.
    std::string files;
    for (const SignatureFormat& format : SignatureFormats()) {
        usage += std::string(" [--") + format.name + " FILE]";
        files += OptionHelp(std::string("--") + format.name + " FILE", format.option_help);
    }
    // Written by hand, unlike the format options: an image option added to ImageOptionNames is
    // accepted at once but shows up in this usage only when these lines change.
    usage +=
        "\n                     [--width PX] [--margin PX] [--dpi N] [--pen-width PX] [--smooth]"
        "\n                     [--bind FILE] [--sign-key KEY] [--require CHECK]\n";
    // The order keeps the option lists together: CAPTURE_TEXT ends in options, then come files,
    // image, record, link and driver. usage has to stand first, since adding two of the constants
    // would be adding two pointers, which does not compile.
    return usage + CAPTURE_TEXT + files + ImageOptionsHelp() + CAPTURE_RECORD_OPTIONS + LINK_OPTION + DRIVER_OPTION;
}

// The summary names the formats as the page's buttons do.
std::string CaptureSummary() { return "capture a signature and save it as " + SignatureFormatLabels(); }

// tavro doctor's help names its steps, its statuses and its fixes.
std::string DoctorHelp() {
    // The long literal is made a std::string first because the constants after it are char
    // pointers, which + cannot join with a literal. The baud rate figures agree with those in the
    // config help: 200 reports of 5 bytes are 1000 bytes a second, and at 10 bits a byte that is
    // 10000 baud, so 9600 baud, at 960 bytes, falls short. Change both texts together. Of the
    // commands' own helps, this is the one that also lists the trace variables.
    return std::string(
               "usage: tavro doctor [--link RS232|USBHID] [--driver PATH] [--json] [--capture N]\n"
               "                    [--fix udev]\n"
               "\n"
               "Walks the chain from the driver library to the pad and prints one line per\n"
               "step, with what is wrong and what to do below a step that is not passed,\n"
               "then a verdict line (\"All checks passed.\" or \"N problems: ...\"):\n"
               "  driver         the library loaded, from where, its optional exports\n"
               "  configuration  the file the driver reads, whether it parses, the link's\n"
               "                 settings, whether the baud rate carries 200 pen reports a\n"
               "                 second (5 bytes each: 10 bits a byte need 10000 baud)\n"
               "  device         the port or the pad's hidraw node: present, its owner,\n"
               "                 group and mode, your groups, whether you may open it, the\n"
               "                 udev rule (USB HID), other processes that hold it\n"
               "  pad            Pay_Open (the handshake), Pay_GetVersion and\n"
               "                 Tavro_ClearSignature, each timed against the wire; the\n"
               "                 driver's reason when one fails\n"
               "  capture        with --capture N: N seconds of pen data, the reports' rate,\n"
               "                 the bytes the driver dropped and the bytes that were no\n"
               "                 whole report (never the coordinates)\n"
               "A step is passed, warning, failed, or skipped when a step it needs failed.\n"
               "The pad's screen is cleared; nothing else is changed unless --fix names it.\n"
               "The exit status is 0 when no step failed (warnings included), else 1.\n"
               "\n"
               "  --json             print one JSON object instead: {\"steps\": [{\"name\",\n"
               "                     \"status\", \"facts\": {label: text}, \"problem\",\n"
               "                     \"remedy\"}...], \"verdict\": text, \"passed\": true|false}\n"
               "  --capture N        also capture N seconds of pen data; draw on the pad\n"
               "  --fix udev         write the udev rule with the configured USB ids to\n"
               "                     /etc/udev/rules.d/70-tavro-pad.rules and reload udev;\n"
               "                     needs root, and changes nothing without it\n") +
           LINK_OPTION + DRIVER_OPTION + TRACE_VARIABLES;
}

}  // namespace

// Options for tests are left out of the help: the roots of sysfs and /dev,
// the system's configuration directory, and tavro doctor's udev rules
// directory and udevadm.
const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends, so the pointers FindCommand hands
    // out stay valid. A global would instead read the format and image lists during static
    // initialization, whose order across files is not fixed. The fields are filled by position:
    // name, summary, options with a value, flags, help, handler and, where a command takes plain
    // words, their number. That number is 1 for verify (RECORD) and 2 for stamp (DOCUMENT.pdf and
    // OUT.pdf). Usage texts and option lists are separate here, so a new option needs both.
    static const std::vector<Command> COMMANDS = {
        {"version",
         "print the pad's version text",
         {"link", "driver"},
         {},
         std::string("usage: tavro version [--link RS232|USBHID] [--driver PATH]\n"
                     "\n"
                     "Opens the link, prints the pad's version text and closes the link. When\n"
                     "that fails, the driver's reason follows the message (see README.md,\n"
                     "Troubleshooting).\n\n") +
             LINK_OPTION + DRIVER_OPTION,
         RunVersionCommand},
        {"clear",
         "clear the signature shown on the pad",
         {"link", "driver"},
         {},
         std::string("usage: tavro clear [--link RS232|USBHID] [--driver PATH]\n"
                     "\n"
                     "Opens the link, clears the signature on the pad's screen and closes the link.\n"
                     "When that fails, the driver's reason follows the message.\n\n") +
             LINK_OPTION + DRIVER_OPTION,
         RunClearCommand},
        {"capture", CaptureSummary(), CaptureOptions(), ImageFlagNames(), CaptureHelp(), RunCaptureCommand},
        {"demo",
         "capture the simulator's sample signature over a pseudo-terminal",
         {"out", "seconds", "driver"},
         {},
         std::string("usage: tavro demo [--out DIR] [--seconds N] [--driver PATH]\n"
                     "\n"
                     "Starts the pad simulator on a pseudo-terminal, copies the driver library\n"
                     "into a private temporary directory with a configuration for that serial\n"
                     "line, loads the copy, and captures the sample signature end to end. Stops\n"
                     "once the sample has been drawn (pen up for 1 s), or after --seconds N\n"
                     "(default 60). Your own configuration is never read or changed.\n"
                     "\n"
                     "  --out DIR          where signature.svg, .png, .json (the capture record),\n"
                     "                     .inkml and .pdf go (default: .)\n") +
             DEMO_DRIVER_OPTION,
         RunDemoCommand},
        {"devices",
         "list the HID devices and serial ports a pad may be on",
         {"driver", "sys-root", "dev-root", "system-config-dir"},
         {},
         std::string("usage: tavro devices [--driver PATH]\n"
                     "\n"
                     "Lists the hidraw devices (node, VID:PID as the configuration writes them,\n"
                     "product name) and the serial ports: the /dev/ttyS* with a port behind them\n"
                     "and USB adapters by their /dev/serial/by-id names. Says for each whether\n"
                     "you may open it, and marks the one the driver's configuration selects (for\n"
                     "USB HID the first match you may open). Names are shown with control\n"
                     "characters escaped, cut after 64 bytes. When the configuration is missing\n"
                     "or unreadable, or its device is not there, the driver is asked to open that\n"
                     "link and its reason for not opening it goes to stderr.\n\n") +
             DRIVER_OPTION,
         RunDevicesCommand},
        {"config",
         "write the driver's configuration for a link, or show it",
         {"driver", "out", "hid", "serial", "baud", "parity", "data", "stop", "system-config-dir"},
         {"show"},
         std::string("usage: tavro config --hid VID:PID [--out FILE] [--driver PATH]\n"
                     "       tavro config --serial PATH --baud N [--parity none|even|odd] [--data 5..8]\n"
                     "                    [--stop 1|2] [--out FILE] [--driver PATH]\n"
                     "       tavro config --show [--driver PATH]\n"
                     "\n"
                     "Writes " TAVRO_CONFIG_FILE_NAME " for one link, replacing the file,\n"
                     "beside the driver library (where the driver reads it first) or to --out\n"
                     "FILE. When the driver lies in a directory the package manager owns (under\n"
                     "/usr, not /usr/local), it writes " TAVRO_SYSTEM_CONFIG_DIR "/" TAVRO_CONFIG_FILE_NAME "\n"
                     "instead. Only a regular file is replaced, and it keeps its permissions; a\n"
                     "link, device, FIFO or directory at the place is refused. The values are\n"
                     "checked as the driver reads them. --show, where it finds no configuration,\n"
                     "an unreadable one or a link not usable, asks the driver to open that link\n"
                     "and prints its reason for not opening it on stderr.\n"
                     "\n"
                     "  --hid VID:PID      the pad's USB ids in hexadecimal, 1 to FFFF (see lsusb)\n"
                     "  --serial PATH      the tty, e.g. /dev/ttyS0 or /dev/serial/by-id/...\n"
                     "  --baud N           the line speed, a positive decimal number; 200 pen\n"
                     "                     reports a second need 19200 or more (9600 carries only\n"
                     "                     960 bytes a second, the reports 1000): tavro says so\n"
                     "  --parity P         none (default), even or odd\n"
                     "  --data N           data bits, 5 to 8 (default 8)\n"
                     "  --stop N           stop bits, 1 (default) or 2\n"
                     "  --out FILE         write here instead\n"
                     "  --show             print the configuration the driver would use and where\n"
                     "                     it lies: beside the library, else in " TAVRO_SYSTEM_CONFIG_DIR "\n") +
             DRIVER_OPTION,
         RunConfigCommand},
        {"doctor",
         "check the driver, configuration, device and pad, and say what to do",
         {"link", "driver", "capture", "fix", "sys-root", "dev-root", "system-config-dir", "udev-rules-dir", "udevadm"},
         {"json"},
         DoctorHelp(),
         RunDoctorCommand},
        {"serve",
         "let web pages use the pad through a local WebSocket service",
         {"link", "driver", "port", "origin", "allow-user"},
         {},
         std::string("usage: tavro serve [--link RS232|USBHID] [--driver PATH] [--port N] [--origin URL]...\n"
                     "                   [--allow-user NAME]...\n"
                     "\n"
                     "Serves the signature page at http://127.0.0.1:N/, the client module at\n"
                     "/tavro.js and the pad's WebSocket at ws://127.0.0.1:N/pad, on 127.0.0.1\n"
                     "and ::1 only; it does not start when another program holds either. A page\n"
                     "takes the pad when it starts a capture or clears the pad, and holds it\n"
                     "until it leaves or releases it, or has left it idle for 30 s and another\n"
                     "page asks; others are told it is busy. What the service keeps of a\n"
                     "signature is forgotten when its page leaves or loses the pad. Only\n"
                     "processes of the user the service runs as (and of users given with\n"
                     "--allow-user) may connect; requests whose Host is not localhost,\n"
                     "127.0.0.1 or [::1] with port N, and pages from origins not allowed, get\n"
                     "403. A pad unplugged during a capture is told to the page; the next\n"
                     "command opens the link again. Ends on Ctrl-C or SIGTERM, after telling\n"
                     "the pad to stop a running capture.\n"
                     "\n"
                     "  --port N           the port (default 8457; 0 picks a free one)\n"
                     "  --origin URL       also allow pages from this origin, scheme://host[:port],\n"
                     "                     e.g. https://pos.example.com:8443 (repeatable); the\n"
                     "                     service's own page is always allowed\n"
                     "  --allow-user NAME  also serve this user's processes, a name or a uid\n"
                     "                     (repeatable)\n") +
             LINK_OPTION + DRIVER_OPTION,
         RunServeCommand},
        {"verify",
         "check a capture record: its points, the document, the signature",
         {"key", "document"},
         {},
         std::string("usage: tavro verify RECORD [--key PUB] [--document FILE]\n"
                     "\n"
                     "Checks the capture record RECORD (tavro capture --json): that its points\n"
                     "are those it was made with, that FILE is the document it was bound to\n"
                     "(--bind), that its signature verifies and, with --key, that it was signed\n"
                     "with that key. Without --key the signature is checked against the key the\n"
                     "record names, which whoever changed the record could have replaced too.\n"
                     "Prints \"valid: ...\" and exits 0, or names every mismatch and exits with\n"
                     "the status of the first:\n"
                     "  1  RECORD, PUB or FILE cannot be read, or RECORD is no capture record\n"
                     "  3  points changed: moved, removed or added, or their times changed\n"
                     "  4  the document changed, or the record is bound to no document\n"
                     "  5  the signature is wrong, or missing when --key is given\n"
                     "  6  the record was signed with another key than PUB\n"
                     "\n"
                     "  --key PUB          the signer's Ed25519 public key, PEM\n"
                     "                     (openssl pkey -in KEY -pubout -out PUB)\n"
                     "  --document FILE    the document the record should be bound to\n"),
         RunVerifyCommand,
         1},
        {"stamp",
         "place a signature on a page of the PDF it was bound to",
         {"record", "page", "at"},
         {},
         std::string("usage: tavro stamp DOCUMENT.pdf --record RECORD --page N --at X,Y,WIDTH OUT.pdf\n"
                     "\n"
                     "Draws the signature of the capture record RECORD on page N of DOCUMENT.pdf\n"
                     "and attaches the record (capture-record.json), writing OUT.pdf. The record\n"
                     "must verify and be bound to DOCUMENT.pdf as it is (tavro capture --bind).\n"
                     "\n"
                     "  --record RECORD    the capture record (tavro capture --json)\n"
                     "  --page N           the page, from 1\n"
                     "  --at X,Y,WIDTH     where the ink's box goes, in points (1/72 inch): its\n"
                     "                     lower left corner X, Y from the page's lower left\n"
                     "                     corner and its width; the height follows the ink.\n"
                     "                     On the page as it is displayed: a page turned by its\n"
                     "                     /Rotate counts from its displayed lower left corner,\n"
                     "                     and the ink stands upright there\n"),
         RunStampCommand,
         2},
    };
    return COMMANDS;
}

// Compares whole names, case included, so "Capture" or "cap" finds nothing. The scan follows the
// table's order; if two entries shared a name, the first would hide the second.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands()) {
        if (name == command.name) {
            return &command;
        }
    }
    // Null is the answer for an unknown or empty name, so a caller has to test for it before using
    // the command.
    return nullptr;
}

// Lists the table in its own order, so the order of the entries in Commands is the order a user
// sees. The list needs no upkeep; the text around it does.
std::string OverviewHelp() {
    std::string text =
        "usage: tavro COMMAND [OPTIONS]\n"
        "\n"
        "Talks to a Tavro signature pad through the driver library libTavro_OPOS.so,\n"
        "which tavro loads at run time.\n"
        "\n"
        "commands:\n";
    // Names are padded to this width: "stamp" gets 5 blanks and "version" 3, and the summaries
    // start at column 12 after the two leading blanks. A name of 10 characters would touch its
    // summary, and a longer one would wrap the unsigned subtraction and make the string
    // constructor throw, so keep names to 9.
    constexpr size_t SUMMARY_COLUMN = 10;
    for (const Command& command : Commands()) {
        const std::string name = command.name;
        text += "  " + name + std::string(SUMMARY_COLUMN - name.size(), ' ') + command.summary + "\n";
    }
    // Statuses common to the commands; verify gives 3 to 6 a meaning of its own in its help. The
    // commands named in the last heading are plain text and do not follow the table.
    text +=
        "\n"
        "Run 'tavro COMMAND --help' for a command's options. The exit status is 0\n"
        "when the command did its work, 1 when it failed, 2 for a bad command line\n"
        "(an unknown command or option, a missing or refused value).\n"
        "\n"
        "common options (version, clear, capture, doctor):\n";
    // The trace variables come last because they are environment settings, not options, and their
    // text opens with its own empty line and heading.
    return text + LINK_OPTION + DRIVER_OPTION + TRACE_VARIABLES;
}

}  // namespace tavro_tool
