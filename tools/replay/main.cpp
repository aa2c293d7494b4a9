// olvane-replay: replays a scenario through the component and writes the rendered frames.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Options.h"
#include "Picture.h"
#include "Replayer.h"
#include "Scenario.h"

namespace {

int Usage(const std::string& strError) {
    std::fprintf(stderr,
                 "olvane-replay: %s\nusage: olvane-replay SCENARIO --out DIR [options]  (--help for more)\n",
                 strError.c_str());
    return 2;
}

int Replay(int argc, char** argv) {
    replay::Options options;
    std::string strError;
    switch (replay::ParseOptions(argc, argv, options, strError)) {
        case replay::OptionsResult::Help:
            std::fputs(replay::HelpText(), stdout);
            return 0;
        case replay::OptionsResult::Usage:
            return Usage(strError);
        case replay::OptionsResult::Run:
            break;
    }

    std::ifstream in(options.strScenario, std::ios::binary);
    if (!in) return Usage("cannot read " + options.strScenario + ": " + std::strerror(errno));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Usage("cannot read " + options.strScenario);

    // Image paths in the scenario are relative to its own folder.
    const std::string strBaseDir = std::filesystem::path(options.strScenario).parent_path().string();
    replay::Scenario scenario;
    replay::ReadError error;
    if (!replay::ReadScenario(text, strBaseDir, scenario, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", options.strScenario.c_str(), error.nLine,
                     error.strMessage.c_str());
        return 1;
    }

    replay::Picture background;
    if (!options.strBackground.empty() && !replay::LoadPicture(options.strBackground, background))
        return Usage("cannot read the background picture " + options.strBackground);

    std::error_code ec;
    std::filesystem::create_directories(options.strOutDir, ec);
    if (ec || !std::filesystem::is_directory(options.strOutDir)) {
        std::fprintf(stderr, "olvane-replay: cannot create %s: %s\n", options.strOutDir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return 1;
    }

    replay::Replayer replayer(options, std::move(background), isatty(STDERR_FILENO) == 1);
    if (!replayer.Run(scenario, error)) {
        if (error.nLine > 0)
            std::fprintf(stderr, "%s:%d: %s\n", options.strScenario.c_str(), error.nLine,
                         error.strMessage.c_str());
        else
            std::fprintf(stderr, "olvane-replay: %s\n", error.strMessage.c_str());
        return 1;
    }

    const replay::Summary& s = replayer.summary();
    const auto count = [](long long n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::ostringstream line;
    line << "olvane-replay: " << count(s.nSteps, "step", "steps") << ", "
         << count(s.nPortsOpened, "port", "ports") << ", " << count(s.nFramesRendered, "frame", "frames")
         << " drawn, " << s.nFramesWritten << " written to " << options.strOutDir;
    if (!options.strSheet.empty()) line << ", sheet " << options.strSheet;
    if (!options.strTrace.empty())
        line << ", trace " << options.strTrace << " (" << count(s.nTraceLines, "call", "calls") << ")";
    if (s.nNotifications) line << ", " << count(s.nNotifications, "notification", "notifications");
    std::printf("%s\n", line.str().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Replay(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "olvane-replay: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "olvane-replay: unexpected failure\n");
    }
    return 1;
}
