/*
 * Turns the command line into an Options value, or into a request for help, the version or a usage
 * error. One pass looks for help and version, a second reads options and the scenario's name, and
 * then the combination is checked. Everything is collected in a local copy that reaches the caller
 * only when the result is Run. The help and version texts are string constants built at compile
 * time.
 */
#include "Options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace replay {

OptionsResult ParseOptions(int argc, const char* const* argv, Options& options, std::string& strError) {
    Options out;
    bool bEvery = false;
    // Looked for first, so that help and version win over any mistake elsewhere on the line. This
    // pass does not know which arguments are values: "--out --help" shows the help as well.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return OptionsResult::Help;
        if (arg == "--version") return OptionsResult::Version;
    }
    bool bOptions = true;  // until "--", after which every argument is a name
    for (int i = 1; i < argc; ++i) {
        // A null argument is treated as an empty one.
        std::string_view arg = argv[i] ? argv[i] : "";
        if (bOptions && arg == "--") {
            bOptions = false;
            continue;
        }
        // After "--" the name stays empty and matches no option, so even "--out" ends up as the
        // scenario's name.
        std::string_view name = bOptions ? arg : std::string_view();
        std::string value;
        bool bInline = false;
        if (bOptions && arg.size() > 2 && arg.substr(0, 2) == "--") {
            // Only the first '=' splits, so "--out=a=b" gives the value "a=b". Without one, name
            // remains the whole argument and the value is the next argument.
            const size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                value = std::string(arg.substr(eq + 1));
                bInline = true;
            }
        }
        // Fetches the value of the current option, inline or from the next argument, and stores it
        // in into. On failure strError is set and the caller has only to return Usage.
        auto take = [&](std::string& into) -> bool {
            if (!bInline) {
                if (i + 1 >= argc || !argv[i + 1]) {
                    strError = std::string(name) + " needs a value";
                    return false;
                }
                // Advancing i keeps the loop from reading the value as an argument of its own. It
                // is taken as it stands, even with a leading dash: "--out --clean" names a folder
                // "--clean".
                value = argv[++i];
            }
            if (value.empty()) {
                strError = std::string(name) + " needs a value";
                return false;
            }
            // A filled target means the option came before. That works only because empty values
            // are refused above.
            if (!into.empty()) {
                strError = std::string(name) + " is given twice";
                return false;
            }
            into = value;
            return true;
        };
        if (name == "--clean") {
            if (bInline) {
                strError = "--clean takes no value";
                return OptionsResult::Usage;
            }
            out.bClean = true;
        } else if (name == "--out") {
            if (!take(out.strOutDir)) return OptionsResult::Usage;
        } else if (name == "--background") {
            if (!take(out.strBackground)) return OptionsResult::Usage;
        } else if (name == "--sheet") {
            if (!take(out.strSheet)) return OptionsResult::Usage;
        } else if (name == "--trace") {
            if (!take(out.strTrace)) return OptionsResult::Usage;
        } else if (name == "--video-in") {
            if (!take(out.strVideoIn)) return OptionsResult::Usage;
        } else if (name == "--video-out") {
            if (!take(out.strVideoOut)) return OptionsResult::Usage;
        } else if (name == "--every") {
            // This string is new each time, so take cannot notice a repeated --every; bEvery does.
            // It also tells an explicit "--every 1" from the default, which the check for --out
            // below relies on.
            std::string text;
            if (bEvery) {
                strError = "--every is given twice";
                return OptionsResult::Usage;
            }
            if (!take(text)) return OptionsResult::Usage;
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            // Trailing characters, as in "5x", leave end short of the terminator. A number too
            // large for long comes back as the largest or smallest long and fails the range check.
            if (*end != '\0' || n < 1 || n > 1000000) {
                strError = "--every takes a whole number from 1 to 1000000, not \"" + text + "\"";
                return OptionsResult::Usage;
            }
            out.nEvery = static_cast<int>(n);
            bEvery = true;
        } else if (bOptions && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to get here and becomes the scenario's name, which the help
            // text gives to standard input.
            strError = "unknown option " + std::string(arg);
            return OptionsResult::Usage;
        } else if (out.strScenario.empty()) {
            out.strScenario = std::string(arg);
            // An empty name would look like none given, and the next argument would silently take
            // its place.
            if (out.strScenario.empty()) {
                strError = "the scenario's name is empty";
                return OptionsResult::Usage;
            }
        } else {
            strError =
                "one scenario at a time (got \"" + out.strScenario + "\" and \"" + std::string(arg) + "\")";
            return OptionsResult::Usage;
        }
    }
    if (out.strScenario.empty()) {
        strError = "no scenario given";
        return OptionsResult::Usage;
    }
    // Either kind of output is enough; a video alone needs no folder.
    if (out.strOutDir.empty() && out.strVideoOut.empty()) {
        strError = "--out DIR is missing";
        return OptionsResult::Usage;
    }
    // The sheet and --every are about the PNG frames.
    if (out.strOutDir.empty() && (!out.strSheet.empty() || bEvery || out.bClean)) {
        // Names one culprit when several apply: --clean first, then --sheet, then --every.
        strError = std::string(out.bClean             ? "--clean"
                               : out.strSheet.empty() ? "--every"
                                                      : "--sheet") +
                   " needs --out DIR";
        return OptionsResult::Usage;
    }
    if (!out.strVideoIn.empty() && !out.strBackground.empty()) {
        strError = "--video-in and --background both give the picture under the overlays; choose one";
        return OptionsResult::Usage;
    }
    // The only place that writes to options; after any other result the caller's value is
    // unchanged.
    options = std::move(out);
    return OptionsResult::Run;
}

// Kept by hand next to the parser: a new option, another default for --every or another limit of
// thumbnails has to be changed here too.
const char* HelpText() {
    return "usage: olvane-replay SCENARIO --out DIR [options]\n"
           "       olvane-replay SCENARIO --video-out FILE [--video-in FILE] [options]\n"
           "\n"
           "Replays a scenario of client calls, analysis data and frames through the component and\n"
           "writes every rendered frame as a PNG file: DIR/portP-NNNNNN.png, NNNNNN counting the\n"
           "port's frames from 1. The scenario format is described in docs/scenario.md; SCENARIO\n"
           "- reads it from standard input.\n"
           "\n"
           "options:\n"
           "  --out DIR           where the frames go (created when missing); frames of an\n"
           "                      earlier run that this one does not replace are reported\n"
           "  --clean             first remove the frames (portP-NNNNNN.png) already in DIR\n"
           "  --background IMAGE  a still of the camera picture, drawn under the overlays of every\n"
           "                      frame and scaled to the window (default: a neutral pattern)\n"
           "  --every N           write only every Nth frame of each port (default 1)\n"
           "  --sheet FILE        also write a contact sheet of the frames written (at most 96,\n"
           "                      evenly spaced)\n"
           "  --trace FILE        write every call the overlay engine receives as JSON Lines\n"
           "  --video-in FILE     a video (any file GStreamer decodes) under the overlays: one\n"
           "                      frame per frame drawn at the port's frame rate, scaled to the\n"
           "                      window; after its end the last frame stays\n"
           "  --video-out FILE    also write each port's frames as a video: .mp4 or .mkv (H.264),\n"
           "                      .webm (VP8); with several ports FILE gets -P before its extension\n"
           "  -h, --help          show this text\n"
           "  --version           show the program's version\n"
           "  --                  ends the options: what follows is the scenario's name\n"
           "\n"
           "A progress bar goes to standard error when it is a terminal; a summary line ends the run.\n"
           "Ctrl-C (SIGINT) or SIGTERM ends the run after the frame being drawn: what was drawn so\n"
           "far is written (frames, the sheet, the trace, every video ended so that it plays) and\n"
           "the summary says the run was interrupted.\n"
           "exit status: 0 done; 1 a step of the scenario failed (SCENARIO:LINE: what is wrong), the\n"
           "scenario has no steps, or an output could not be written; 2 a usage error (including an\n"
           "output that cannot be written before the replay starts); 130 interrupted by SIGINT, 143\n"
           "by SIGTERM.\n";
}

// OLVANE_VERSION has to be a string literal, since the compiler joins it with its neighbours.
const char* VersionText() {
    return "olvane-replay " OLVANE_VERSION "\n";
}

}  // namespace replay
