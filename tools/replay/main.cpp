// olvane-replay: replays a scenario through the component and writes the rendered frames.
#include <fcntl.h>
#include <unistd.h>
#if defined(_WIN32) && !defined(O_CLOEXEC)
#define O_CLOEXEC O_NOINHERIT  // the same promise in the Windows C runtime's terms
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Options.h"
#include "Picture.h"
#include "Replayer.h"
#include "scenario/Scenario.h"
#if OLVANE_VIDEO
#include "Video.h"
#endif

namespace {

// Prints the reason with the short usage line and returns 2, so a caller can write return
// Usage(...). Replay gives 2 for bad options, unreadable inputs and outputs that cannot be
// written; a scenario that does not parse, a failed step or a failed video gives 1.
int Usage(const std::string& strError) {
    std::fprintf(stderr,
                 "olvane-replay: %s\nusage: olvane-replay SCENARIO --out DIR | --video-out FILE [options]  "
                 "(--help for more)\n",
                 strError.c_str());
    return 2;
}

// Reads the whole stream; false with the system's reason.
bool ReadAll(std::FILE* file, std::string& text, std::string& strReason) {
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // fread returns 0 both at the end of the stream and on an error, so only ferror tells them
    // apart. Whatever was read before an error stays in text.
    if (std::ferror(file)) {
        // EIO stands in when errno is 0, which would otherwise be described as a success.
        strReason = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

// Whether a file can be written at the path, without truncating one that is there or leaving
// one behind; the system's reason when not.
bool CanWrite(const std::string& path, std::string& strReason) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        strReason = "it is a folder";
        return false;
    }
    // Noted before the open, because afterwards a file is there in both cases and the clean-up
    // below could not tell whose it is.
    const bool bExists = std::filesystem::exists(path, ec);
    // An existing file is opened for appending and without O_TRUNC, so its content survives the
    // check. A missing one is created with O_EXCL, which fails if something else takes the name
    // first, so the unlink below removes only a file made here.
    const int fd = bExists ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                           : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        strReason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (!bExists) ::unlink(path.c_str());
    return true;
}

// The output folder, created when missing, and a file can be made in it.
bool MakeOutDir(const std::string& dir, std::string& strReason) {
    std::error_code ec;
    // Makes missing parents too, and a folder that is already there is not an error.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        strReason = ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        strReason = "it is not a folder";
        return false;
    }
    // mkstemp replaces the six X characters in place, so it needs a writable buffer, and the
    // unlink afterwards uses the name it chose. Making a real file tests the folder itself, and
    // the unique name cannot clash with a frame already there.
    std::string probe = (std::filesystem::path(dir) / ".olvane-replay-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        strReason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// A frame this tool writes into --out: portP-NNNNNN.png.
bool IsFrameName(const std::string& name) {
    size_t i = 4;
    if (name.rfind("port", 0) != 0) return false;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (i == 4 || i >= name.size() || name[i] != '-') return false;
    const size_t digits = ++i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    return i - digits >= 6 && name.compare(i, std::string::npos, ".png") == 0;
}

// The frames in the folder, by name.
std::vector<std::string> FramesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (IsFrameName(it->path().filename().string())) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// SIGINT and SIGTERM end the replay after the frame being drawn; a second one ends the program
// at once, as the signal does by default.
extern "C" void OnStopSignal(int nSignal) {
    replay::RequestInterrupt(nSignal);
    std::signal(nSignal, SIG_DFL);
}

// Why a background picture cannot be used.
std::string PictureReason(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "it is a folder";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::strerror(errno);
    std::fclose(file);
    return "it is not a picture this build reads (PNG, JPEG, BMP, GIF), or larger than 16384 pixels a side";
}

int Replay(int argc, char** argv) {
    replay::Options options;
    std::string strError;
    switch (replay::ParseOptions(argc, argv, options, strError)) {
        case replay::OptionsResult::Help:
            std::fputs(replay::HelpText(), stdout);
            return 0;
        case replay::OptionsResult::Version:
            std::fputs(replay::VersionText(), stdout);
            return 0;
        case replay::OptionsResult::Usage:
            return Usage(strError);
        case replay::OptionsResult::Run:
            break;
    }

    // "-" is standard input; its relative image paths are relative to the current folder.
    const bool bStdin = options.strScenario == "-";
    const std::string strName = bStdin ? "stdin" : options.strScenario;
    std::string text, strReason;
    if (bStdin) {
        if (!ReadAll(stdin, text, strReason))
            return Usage("cannot read the scenario from stdin: " + strReason);
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(options.strScenario, ec))
            return Usage(options.strScenario + " is a folder, not a scenario file");
        std::FILE* file = std::fopen(options.strScenario.c_str(), "rb");
        if (!file) return Usage("cannot read " + options.strScenario + ": " + std::strerror(errno));
        const bool bRead = ReadAll(file, text, strReason);
        std::fclose(file);
        if (!bRead) return Usage("cannot read " + options.strScenario + ": " + strReason);
    }

    // Image paths in the scenario are relative to its own folder.
    const std::string strBaseDir =
        bStdin ? std::string() : std::filesystem::path(options.strScenario).parent_path().string();
    scenario::Scenario scenario;
    scenario::ReadError error;
    if (!scenario::ReadScenario(text, strBaseDir, scenario, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", strName.c_str(), error.nLine, error.strMessage.c_str());
        return 1;
    }
    if (scenario.vecSteps.empty()) {
        std::fprintf(stderr,
                     "olvane-replay: %s has no steps (only blank and comment lines): nothing to replay\n",
                     strName.c_str());
        return 1;
    }

    replay::Picture background;
    if (!options.strBackground.empty() && !replay::LoadPicture(options.strBackground, background))
        return Usage("cannot read the background picture " + options.strBackground + ": " +
                     PictureReason(options.strBackground));

    // The frames' folder first: the other outputs may be meant to go into it.
    if (!options.strOutDir.empty() && !MakeOutDir(options.strOutDir, strReason))
        return Usage("cannot write frames into " + options.strOutDir + ": " + strReason);
    long long nCleaned = 0;
    if (options.bClean)
        for (const std::string& name : FramesIn(options.strOutDir)) {
            std::error_code ec;
            if (!std::filesystem::remove(std::filesystem::path(options.strOutDir) / name, ec) && ec)
                return Usage("cannot remove " + options.strOutDir + "/" + name + ": " + ec.message());
            ++nCleaned;
        }

    // Video: the input decodes and the output's encoder and muxer are there before anything is
    // written; each port that opens writes its own file when there are several.
    std::set<int> setPorts;
    for (const scenario::Step& step : scenario.vecSteps)
        if (step.kind == scenario::StepKind::Open) setPorts.insert(step.nPort);
    const bool bVideo = !options.strVideoIn.empty() || !options.strVideoOut.empty();
#if OLVANE_VIDEO
    if (bVideo && !replay::StartGStreamer(strError)) return Usage(strError);
    if (!options.strVideoIn.empty() && !replay::ProbeVideo(options.strVideoIn, strError))
        return Usage(strError);
    if (!options.strVideoOut.empty()) {
        if (!replay::CheckVideoOut(options.strVideoOut, strError)) return Usage(strError);
        for (int nPort : setPorts) {
            const std::string path = replay::PortVideoPath(options.strVideoOut, nPort, setPorts.size() > 1);
            if (!CanWrite(path, strReason)) return Usage("cannot write the video " + path + ": " + strReason);
        }
    }
#else
    if (bVideo) return Usage("this build reads and writes no video (it was built without GStreamer)");
#endif

    // Every output is checked before the first step, so a replay never runs only to find at its
    // end that its sheet or trace has nowhere to go.
    if (!options.strSheet.empty() && !CanWrite(options.strSheet, strReason))
        return Usage("cannot write the contact sheet " + options.strSheet + ": " + strReason);
    if (!options.strTrace.empty() && !CanWrite(options.strTrace, strReason))
        return Usage("cannot write the trace to " + options.strTrace + ": " + strReason);

    replay::Replayer replayer(options, std::move(background), isatty(STDERR_FILENO) == 1);
#if OLVANE_VIDEO
    std::unique_ptr<replay::VideoObserver> video;
    if (bVideo) {
        video = std::make_unique<replay::VideoObserver>(replayer, options.strVideoIn, options.strVideoOut,
                                                        setPorts.size() > 1);
        replayer.SetObserver(video.get());
    }
#endif
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    const bool bRan = replayer.Run(scenario, error);
    std::string strVideoError, strVideoWritten;
#if OLVANE_VIDEO
    // Videos are ended even after a failed step, so the frames drawn before it stay playable.
    const bool bVideoOk = !video || video->Finish(strVideoError);
    if (video) strVideoWritten = video->Written();
#else
    const bool bVideoOk = true;
#endif
    if (!bRan) {
        if (error.nLine > 0)
            std::fprintf(stderr, "%s:%d: %s\n", strName.c_str(), error.nLine, error.strMessage.c_str());
        else
            std::fprintf(stderr, "olvane-replay: %s\n", error.strMessage.c_str());
        return 1;
    }
    if (!bVideoOk) {
        std::fprintf(stderr, "olvane-replay: %s\n", strVideoError.c_str());
        return 1;
    }

    const replay::Summary& s = replayer.summary();
    if (!options.strSheet.empty() && !s.bSheetWritten)
        std::fprintf(stderr,
                     "olvane-replay: no frame was written (--every %d is more than any port drew), so no "
                     "contact sheet was made\n",
                     options.nEvery);
    const auto count = [](long long n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::ostringstream line;
    line << "olvane-replay: " << count(s.nSteps, "step", "steps") << ", "
         << count(s.nPortsOpened, "port", "ports") << ", " << count(s.nFramesRendered, "frame", "frames")
         << " drawn";
    if (!options.strOutDir.empty()) line << ", " << s.nFramesWritten << " written to " << options.strOutDir;
    if (!options.strVideoIn.empty()) line << ", over " << options.strVideoIn;
    if (!strVideoWritten.empty()) line << ", video " << strVideoWritten;
    if (s.bSheetWritten) line << ", sheet " << options.strSheet;
    if (!options.strSheet.empty() && !s.bSheetWritten) line << ", no sheet";
    if (!options.strTrace.empty())
        line << ", trace " << options.strTrace << " (" << count(s.nTraceLines, "call", "calls") << ")";
    if (s.nNotifications) line << ", " << count(s.nNotifications, "notification", "notifications");
    if (nCleaned) line << ", " << count(nCleaned, "earlier frame", "earlier frames") << " removed first";
    if (s.nInterruptedBy)
        line << "; interrupted by " << (s.nInterruptedBy == SIGINT ? "SIGINT" : "SIGTERM") << " at line "
             << s.nInterruptedAtLine << " of " << strName;
    std::printf("%s\n", line.str().c_str());
    if (!options.strOutDir.empty()) {
        long long nEarlier = 0;
        std::string first;
        for (const std::string& name : FramesIn(options.strOutDir))
            if (!s.setFramesWritten.count(name) && nEarlier++ == 0) first = name;
        if (nEarlier)
            std::fprintf(
                stderr,
                "olvane-replay: note: %s in %s %s not from this run (%s%s); --clean removes the frames "
                "there first\n",
                count(nEarlier, "frame", "frames").c_str(), options.strOutDir.c_str(),
                nEarlier == 1 ? "is" : "are", first.c_str(), nEarlier > 1 ? " and more" : "");
    }
    // As a shell reports a program that a signal ended: 128 and the signal's number.
    return s.nInterruptedBy ? 128 + s.nInterruptedBy : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Turns any exception from Replay into a message and status 1; uncaught, it would end the
    // process through std::terminate.
    try {
        return Replay(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "olvane-replay: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "olvane-replay: unexpected failure\n");
    }
    return 1;
}
