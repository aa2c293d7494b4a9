// The command line of olvane-replay.
#pragma once

#include <string>

namespace replay {

struct Options {
    std::string strScenario;
    std::string strOutDir;      // PNG frames; may be empty when a video is written
    std::string strBackground;  // a still drawn under the overlays; empty: a neutral pattern
    std::string strSheet;       // a contact sheet of the frames written; empty: none
    std::string strTrace;       // every engine call as JSON Lines; empty: none
    std::string strVideoIn;     // a video laid under the overlays instead of the still; empty: none
    std::string strVideoOut;    // each port's frames as a video; empty: none
    int nEvery = 1;             // write every Nth frame of each port
    bool bClean = false;        // remove the frames already in strOutDir first
};

enum class OptionsResult { Run, Help, Version, Usage };

// Reads argv[1..]; on Usage, strError says what is wrong.
OptionsResult ParseOptions(int argc, const char* const* argv, Options& options, std::string& strError);

// The text --help prints.
const char* HelpText();
// The line --version prints.
const char* VersionText();

}  // namespace replay
