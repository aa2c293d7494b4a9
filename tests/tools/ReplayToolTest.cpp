// olvane-replay as a user runs it, and its replayer in process where a frame is compared with
// the draw log of the DC it was drawn on.
#include <gtest/gtest.h>
#include <json/json.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostileIcons.h"
#include "Progress.h"
#include "Replayer.h"
#include "scenario/Scenario.h"
#include "support/DrawLogQuery.h"
#include "support/NamedRows.h"
#include "win32/win32.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
#if defined(_WIN32)
    // The tool's output is text: the C runtime writes its line ends as CR LF there.
    std::string text = s.str(), lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
#else
    return s.str();
#endif
}

class ReplayToolTest : public testing::Test {
protected:
    void SetUp() override {
        m_temp = std::make_unique<rec::TempDir>("replay");
        ASSERT_FALSE(m_temp->path().empty());
        m_dir = m_temp->path();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs the program with the arguments (each quoted), capturing its output.
#if defined(_WIN32)
    Result Run(const std::vector<std::string>& args, const fs::path& input = "NUL") {
        // cmd.exe: the whole line in quotes, each argument in double quotes.
        std::string cmd = "\"\"" + fs::path(OLVANE_REPLAY_PATH).make_preferred().string() + "\"";
        for (const std::string& arg : args) cmd += " \"" + arg + "\"";
        const fs::path out = m_dir / "stdout.txt", err = m_dir / "stderr.txt";
        cmd += " <\"" + input.string() + "\" >\"" + out.string() + "\" 2>\"" + err.string() + "\"\"";
        Result r;
        r.nStatus = std::system(cmd.c_str());
#else
    Result Run(const std::vector<std::string>& args, const fs::path& input = "/dev/null") {
        std::string cmd = "'" + std::string(OLVANE_REPLAY_PATH) + "'";
        for (const std::string& arg : args) cmd += " '" + arg + "'";
        cmd += " <'" + input.string() + "'";
        const fs::path out = m_dir / "stdout.txt", err = m_dir / "stderr.txt";
        cmd += " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(cmd.c_str());
        Result r;
        r.nStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        r.strOut = ReadFile(out);
        r.strErr = ReadFile(err);
        return r;
    }

    std::vector<std::string> Frames(const fs::path& dir) const {
        std::vector<std::string> names;
        if (!fs::is_directory(dir)) return names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("port", 0) == 0)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<rec::TempDir> m_temp;
    fs::path m_dir;
};

// JSON Lines, each parsed. Blank and comment lines are skipped; any other line that is not JSON
// fails the test.
std::vector<Json::Value> ParseLines(const std::string& text) {
    std::vector<Json::Value> lines;
    std::istringstream in(text);
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        Json::Value v;
        std::string errors;
        std::istringstream one(line);
        EXPECT_TRUE(Json::parseFromStream(builder, one, &v, &errors)) << line;
        lines.push_back(v);
    }
    return lines;
}

std::vector<Json::Value> ReadTrace(const fs::path& path) {
    return ParseLines(ReadFile(path));
}

// Frames each port draws in a scenario, counted straight from its lines.
std::map<int, int> FramesPerPort(const std::string& text) {
    std::map<int, int> frames;
    for (const Json::Value& v : ParseLines(text))
        if (v["step"].asString() == "render") frames[v["port"].asInt()] += v.get("frames", 1).asInt();
    return frames;
}

TEST_F(ReplayToolTest, SampleReplaysToOneFilePerFrameAndASheet) {
    const std::string samples = OLVANE_SAMPLES_DIR;
    const std::string text = ReadFile(samples + "/demo.jsonl");
    ASSERT_FALSE(text.empty());
    const std::map<int, int> perPort = FramesPerPort(text);
    int nFrames = 0;
    for (auto [port, n] : perPort) nFrames += n;
    ASSERT_GT(nFrames, 0);

    const fs::path out = m_dir / "frames";
    const Result r = Run({samples + "/demo.jsonl", "--out", out.string(), "--background",
                          samples + "/background.png", "--sheet", (out / "sheet.png").string()});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    const std::vector<std::string> names = Frames(out);
    EXPECT_EQ(static_cast<int>(names.size()), nFrames);
    for (auto [port, n] : perPort) {
        SCOPED_TRACE(port);
        char last[64];
        std::snprintf(last, sizeof last, "port%d-%06d.png", port, n);
        EXPECT_TRUE(fs::exists(out / last));
    }
    EXPECT_TRUE(fs::exists(out / "sheet.png"));
    EXPECT_NE(
        r.strOut.find(std::to_string(nFrames) + " frames drawn, " + std::to_string(nFrames) + " written"),
        std::string::npos)
        << r.strOut;
    // The sample's one crowd count record reaches the client's notification callback.
    EXPECT_NE(r.strOut.find(", 1 notification\n"), std::string::npos) << r.strOut;
    EXPECT_TRUE(r.strErr.empty()) << r.strErr;  // not a terminal: no progress bar
}

// A frame or sheet that cannot be written (a full disk, here a link to a device that refuses
// every write) stops the replay with one line of the tool's own, and what the path named is left.
// The message names the system's reason, not only the file.
TEST_F(ReplayToolTest, AWriteThatFailsSaysSoOnceAndRemovesNothing) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    const fs::path scenario = Write("s.jsonl",
                                    "{\"step\":\"open\",\"port\":1,\"width\":640,\"height\":480}\n"
                                    "{\"step\":\"render\",\"port\":1,\"frames\":2}\n");
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    // A camera still, so that a frame is larger than the C library's write buffer and libpng
    // itself sees the write fail.
    const std::string background = std::string(OLVANE_SAMPLES_DIR) + "/background.png";
    const struct {
        const char* szWhat;
        fs::path link;
        std::vector<std::string> args;
        std::string strError;
    } cases[] = {
        {"frame",
         out / "port1-000001.png",
         {},
         scenario.string() + ":2: cannot write " + (out / "port1-000001.png").string() +
             ": No space left on device"},
        {"sheet",
         m_dir / "sheet.png",
         {"--sheet", (m_dir / "sheet.png").string()},
         "olvane-replay: cannot write the contact sheet " + (m_dir / "sheet.png").string() +
             ": No space left on device"},
        {"trace",
         m_dir / "trace.jsonl",
         {"--trace", (m_dir / "trace.jsonl").string()},
         "olvane-replay: cannot write the trace to " + (m_dir / "trace.jsonl").string() +
             ": No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        fs::remove(c.link);
        fs::create_symlink("/dev/full", c.link);
        std::vector<std::string> args = {scenario.string(), "--out", out.string(), "--background",
                                         background};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        EXPECT_EQ(r.nStatus, 1);
        EXPECT_EQ(r.strErr, c.strError + "\n");
        EXPECT_TRUE(fs::is_symlink(c.link)) << "the link was removed";
        fs::remove(c.link);
    }
}

TEST_F(ReplayToolTest, EveryWritesEveryNthFrameOfEachPort) {
    const fs::path scenario = Write("s.jsonl",
                                    "{\"step\":\"open\",\"port\":1,\"width\":64,\"height\":48}\n"
                                    "{\"step\":\"open\",\"port\":2,\"width\":32,\"height\":32}\n"
                                    "{\"step\":\"render\",\"port\":1,\"frames\":5}\n"
                                    "{\"step\":\"render\",\"port\":2,\"frames\":2}\n"
                                    "{\"step\":\"close\",\"port\":1}\n"
                                    "{\"step\":\"open\",\"port\":1,\"width\":64,\"height\":48}\n"
                                    "{\"step\":\"render\",\"port\":1,\"frames\":1,\"typed\":true}\n");
    const fs::path out = m_dir / "out";
    const Result r = Run({scenario.string(), "--out", out.string(), "--every", "2"});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    // A port opened again goes on counting, so no frame file is overwritten.
    EXPECT_EQ(Frames(out), (std::vector<std::string>{"port1-000002.png", "port1-000004.png",
                                                     "port1-000006.png", "port2-000002.png"}));
}

const std::string kOpen = "{\"step\":\"open\",\"port\":1,\"width\":32,\"height\":24}\n";
const std::string kRender = "{\"step\":\"render\",\"port\":1,\"frames\":2}\n";

struct ReplayBadStepsRow {
    const char* what;
    std::string lines;  // the bad step is the last line
    const char* message;
    int nFramesBefore;  // frames the steps before it wrote
};

class ReplayBadSteps : public ReplayToolTest, public ::testing::WithParamInterface<ReplayBadStepsRow> {};

TEST_P(ReplayBadSteps, StopAtTheirLineWithStatus1) {
    const ReplayBadStepsRow& c = GetParam();

    const fs::path scenario = Write("bad.jsonl", c.lines);
    const fs::path out = m_dir / "bad";
    fs::remove_all(out);
    const Result r = Run({scenario.string(), "--out", out.string()});
    EXPECT_EQ(r.nStatus, 1);
    const int nLine =
        static_cast<int>(std::count(c.lines.begin(), c.lines.end(), '\n')) + (c.lines.back() == '\n' ? 0 : 1);
    const std::string prefix = scenario.string() + ":" + std::to_string(nLine) + ": ";
    EXPECT_EQ(r.strErr.rfind(prefix, 0), 0u) << r.strErr;
    EXPECT_NE(r.strErr.find(c.message), std::string::npos) << r.strErr;
    EXPECT_EQ(static_cast<int>(Frames(out).size()), c.nFramesBefore);
    EXPECT_TRUE(r.strOut.empty()) << r.strOut;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplayBadSteps,
    ::testing::ValuesIn(std::vector<ReplayBadStepsRow>{
        {"invalid JSON", kOpen + kRender + "{\"step\":\"render\",\"port\":1", "invalid JSON", 0},
        {"unknown step", kOpen + kRender + "{\"step\":\"draw\",\"port\":1}", "unknown step \"draw\"", 0},
        {"unknown operation", kOpen + kRender + "{\"step\":\"call\",\"op\":\"SetScale\",\"port\":1}",
         "unknown operation \"SetScale\"", 0},
        {"wrong type",
         kOpen + kRender + "{\"step\":\"call\",\"op\":\"SetScaleMode\",\"port\":1,\"mode\":\"half\"}",
         "\"mode\" must be an integer", 0},
        {"missing field", kOpen + kRender + "{\"step\":\"call\",\"op\":\"SetTextOverlay\",\"port\":1}",
         "missing \"label\"", 0},
        {"absurd window", kOpen + kRender + "{\"step\":\"resize\",\"port\":1,\"width\":100000,\"height\":10}",
         "\"width\" must be 1 to 4096", 0},
        {"absurd frame count", kOpen + kRender + "{\"step\":\"render\",\"port\":1,\"frames\":2000000000}",
         "\"frames\" must be 1 to 10000", 0},
        {"port never opened", kOpen + kRender + "{\"step\":\"render\",\"port\":9}", "port 9 was never opened",
         2},
        {"port closed",
         kOpen + kRender +
             "{\"step\":\"close\",\"port\":1}\n{\"step\":\"data\",\"port\":1,\"kind\":5,"
             "\"text\":\"{}\"}",
         "port 1 is not open (line 3 closed it)", 2},
        {"port opened twice", kOpen + kRender + kOpen, "port 1 is open already", 2},
        {"answer other than expected",
         kOpen + kRender + "{\"step\":\"call\",\"op\":\"GetDataKind\",\"port\":1,\"expect\":6}",
         "GetDataKind answered 0, expected 6", 2},
    }),
    RowName<ReplayBadStepsRow>);

TEST_F(ReplayToolTest, UsageErrorsExit2) {
    const fs::path scenario = Write("ok.jsonl", "{\"step\":\"open\",\"port\":1,\"width\":8,\"height\":8}\n");
    const std::string out = (m_dir / "o").string();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no scenario given"},
        {{scenario.string()}, "--out DIR is missing"},
        {{scenario.string(), "--out", out, "--fast"}, "unknown option --fast"},
        {{scenario.string(), "--out", out, "--every", "0"}, "--every takes"},
        {{(m_dir / "missing.jsonl").string(), "--out", out}, "cannot read"},
        {{scenario.string(), "--out", out, "--background", (m_dir / "missing.png").string()},
         "cannot read the background picture " + (m_dir / "missing.png").string() +
             ": No such file or directory"},
        {{scenario.string(), "--out", out, "--background", scenario.string()},
         "cannot read the background picture " + scenario.string() + ": it is not a picture"},
        {{scenario.string(), "--out", out, "--background", m_dir.string()}, ": it is a folder"},
        {{m_dir.string(), "--out", out}, " is a folder, not a scenario file"},
        // Outputs that cannot be written stop the replay before its first step.
        {{scenario.string(), "--out", (scenario / "sub").string()},
         "cannot write frames into " + (scenario / "sub").string() + ": Not a directory"},
        {{scenario.string(), "--out", out, "--sheet", (m_dir / "no" / "s.png").string()},
         "cannot write the contact sheet " + (m_dir / "no" / "s.png").string() +
             ": No such file or directory"},
        {{scenario.string(), "--out", out, "--sheet", m_dir.string()},
         "cannot write the contact sheet " + m_dir.string() + ": it is a folder"},
        {{scenario.string(), "--out", out, "--trace", (m_dir / "no" / "t.jsonl").string()},
         "cannot write the trace to " + (m_dir / "no" / "t.jsonl").string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = Run(c.args);
        EXPECT_EQ(r.nStatus, 2);
        EXPECT_NE(r.strErr.find(c.message), std::string::npos) << r.strErr;
        EXPECT_NE(r.strErr.find("usage: olvane-replay"), std::string::npos) << r.strErr;
    }
    const Result help = Run({"--help"});
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_NE(help.strOut.find("--background IMAGE"), std::string::npos);
}

TEST_F(ReplayToolTest, TheCommandLinesEdges) {
    const std::string one = "{\"step\":\"open\",\"port\":1,\"width\":16,\"height\":16}\n";
    // A scenario whose name starts with a dash, after the "--" that ends the options.
    Write("-dash.jsonl", one + "{\"step\":\"render\",\"port\":1}\n");
    const fs::path frames = m_dir / "frames";
    const Result dash = Run({"--out", frames.string(), "--", (m_dir / "-dash.jsonl").string()});
    EXPECT_EQ(dash.nStatus, 0) << dash.strErr;
    EXPECT_EQ(Frames(frames), std::vector<std::string>{"port1-000001.png"});
    // A scenario with no steps is an error of its own, not a run that does nothing.
    const fs::path empty = Write("empty.jsonl", "# only a comment\n\n");
    const Result nothing = Run({empty.string(), "--out", frames.string()});
    EXPECT_EQ(nothing.nStatus, 1);
    EXPECT_NE(nothing.strErr.find(empty.string() + " has no steps"), std::string::npos) << nothing.strErr;
}

TEST_F(ReplayToolTest, FramesOfAnEarlierRunAreReportedAndCleanRemovesThem) {
    const std::string open = "{\"step\":\"open\",\"port\":1,\"width\":16,\"height\":16}\n";
    const fs::path three = Write("three.jsonl", open + "{\"step\":\"render\",\"port\":1,\"frames\":3}\n");
    const fs::path one = Write("one.jsonl", open + "{\"step\":\"render\",\"port\":1}\n");
    const fs::path frames = m_dir / "frames";
    Write("frames-keep.txt", "");
    ASSERT_EQ(Run({three.string(), "--out", frames.string()}).nStatus, 0);
    fs::copy_file(m_dir / "frames-keep.txt", frames / "notes.txt");  // not a frame: never touched

    const Result shorter = Run({one.string(), "--out", frames.string()});
    EXPECT_EQ(shorter.nStatus, 0);
    EXPECT_NE(shorter.strErr.find("note: 2 frames in " + frames.string() +
                                  " are not from this run (port1-000002.png"),
              std::string::npos)
        << shorter.strErr;
    EXPECT_EQ(Frames(frames).size(), 3u) << "reported, not removed";

    const Result cleaned = Run({one.string(), "--out", frames.string(), "--clean"});
    EXPECT_EQ(cleaned.nStatus, 0) << cleaned.strErr;
    EXPECT_EQ(cleaned.strErr.find("not from this run"), std::string::npos) << cleaned.strErr;
    EXPECT_NE(cleaned.strOut.find("3 earlier frames removed first"), std::string::npos) << cleaned.strOut;
    EXPECT_EQ(Frames(frames), std::vector<std::string>{"port1-000001.png"});
    EXPECT_TRUE(fs::exists(frames / "notes.txt"));
}

// Each operation's row reads its members and calls the component: every one runs on an open
// port, those the interface answers 0 for whatever happens expecting 0, the queries expecting
// what a fresh port answers; then each operation's name with a wrong member must fail.
TEST_F(ReplayToolTest, EveryOperationIsCalledWithItsArguments) {
    const char* calls[] = {
        R"({"step":"call","op":"GetDataCallback","expect":true})",
        R"({"step":"call","op":"GetDrawCallback","expect":true})",
        R"({"step":"call","op":"GetDrawCallbackEx","expect":true})",
        R"({"step":"call","op":"GetPortContext","port":1,"expect":true})",
        R"({"step":"call","op":"SetRuleConfig","port":1,"config":{"VideoAnalyseRule":[]}})",
        R"({"step":"call","op":"InputEventInfo","port":1,"type":1,"name":"Gate"})",
        R"({"step":"call","op":"SetInfoTextLabels","first":"A","second":null,"expect":0})",
        R"({"step":"call","op":"SetDisplayGroup","port":1,"kind":1,"enable":true})",
        R"({"step":"call","op":"QueryObjectContext","port":1,"a":1,"b":2})",
        R"({"step":"call","op":"SetObjectColor","port":1,"id":1,"color":2,"default":false})",
        R"({"step":"call","op":"QueryObjectContextEx","port":1,"a":1,"b":2})",
        R"({"step":"call","op":"SetElementColor","port":1,"id":1,"color":2,"default":true,"command":0})",
        R"({"step":"call","op":"GetDataKind","port":1,"expect":0})",
        R"({"step":"call","op":"EnablePolylineOverlay","port":1,"enable":true,"expect":0})",
        R"({"step":"call","op":"SetPolylineOverlay","port":1,"polylines":[{"points":[[1,1],[9,9]]}],"expect":0})",
        R"({"step":"call","op":"EnableLineOverlay","port":1,"enable":true,"expect":0})",
        R"({"step":"call","op":"SetLineOverlay","port":1,"lines":[{"points":[[1,1],[9,9]]}],"expect":0})",
        R"({"step":"call","op":"EnableTextOverlay","port":1,"enable":true,"expect":0})",
        R"({"step":"call","op":"SetTextOverlay","port":1,"label":{"x":4,"y":4,"text":"A"},"expect":0})",
        R"({"step":"call","op":"EnableCircleOverlay","port":1,"enable":true,"expect":0})",
        R"({"step":"call","op":"SetCircleOverlay","port":1,"label":{"x":8,"y":8,"text":"B"},"expect":0})",
        R"({"step":"call","op":"SetPosReceiptMode","mode":1})",
        R"({"step":"call","op":"SetPosReceiptColor","port":1,"color":"#00FF00","expect":0})",
        R"({"step":"call","op":"EnablePosReceipt","enable":true,"expect":0})",
        R"({"step":"call","op":"SetImageOverlay","port":1,"paths":[],"expect":0})",
        R"({"step":"call","op":"EnableImageOverlay","port":1,"enable":true,"expect":0})",
        R"({"step":"call","op":"UpdateImageOverlay","port":1,"images":[],"expect":0})",
        R"({"step":"call","op":"SetScaleMode","port":1,"mode":0,"expect":0})",
        R"({"step":"call","op":"SetDefaultVideoSize","port":1,"width":32,"height":24,"expect":0})",
        R"({"step":"call","op":"SetNotifyCallback","port":1,"param":3,"expect":0})",
        R"({"step":"call","op":"GetNotifyState","port":1,"expect":false})",
        R"({"step":"call","op":"EnableNotify","port":1,"enable":true})",
    };
    std::string text = "{\"step\":\"call\",\"op\":\"OpenPort\",\"port\":1,\"width\":32,\"height\":24}\n";
    for (const char* call : calls) text += std::string(call) + "\n";
    text += "{\"step\":\"render\",\"port\":1}\n{\"step\":\"call\",\"op\":\"ClosePort\",\"port\":1}\n";
    const Result r = Run({Write("all.jsonl", text).string(), "--out", (m_dir / "o").string()});
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_NE(r.strOut.find(": 35 steps, 1 port, 1 frame drawn, 1 written to "), std::string::npos)
        << r.strOut;

    // The same operations, each given a member it does not take.
    for (const char* call : calls) {
        std::string line = call;
        SCOPED_TRACE(line);
        line.insert(line.size() - 1, ",\"bogus\":1");
        const Result bad = Run({Write("bad.jsonl", line + "\n").string(), "--out", (m_dir / "o").string()});
        EXPECT_EQ(bad.nStatus, 1);
        EXPECT_NE(bad.strErr.find(":1: unknown member \"bogus\""), std::string::npos) << bad.strErr;
    }
}

// The rows that reach the engine hand it their own arguments: the engine's trace shows the call
// each one makes, with the values the step gave.
struct ReplayOperationsRow {
    const char* lines;    // after the port is opened
    const char* call;     // the last engine call of this name
    const char* members;  // members it must hold, as one JSON object
};

class ReplayOperations : public ReplayToolTest, public ::testing::WithParamInterface<ReplayOperationsRow> {};

TEST_P(ReplayOperations, ReachTheEngineWithTheirArguments) {
    const ReplayOperationsRow& c = GetParam();
    const fs::path scenario =
        Write("e.jsonl",
              std::string("{\"step\":\"open\",\"port\":1,\"width\":64,\"height\":48}\n") + c.lines + "\n");
    const fs::path trace = m_dir / "trace.jsonl";
    const Result r = Run({scenario.string(), "--out", (m_dir / "o").string(), "--trace", trace.string()});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    Json::Value last;
    for (const Json::Value& v : ReadTrace(trace))
        if (v["call"] == c.call) last = v;
    ASSERT_TRUE(last.isObject()) << "no " << c.call;
    EXPECT_EQ(last["port"], 1);
    const std::vector<Json::Value> members = ParseLines(c.members);
    ASSERT_EQ(members.size(), 1u);
    for (const std::string& name : members[0].getMemberNames())
        EXPECT_EQ(last[name], members[0][name]) << name << " in " << last;
    if (std::string(c.call) == "AddEngineText") {  // the receipt in the color the row set
        EXPECT_EQ(last["items"][0]["rgb"], ParseLines("[0,255,0]").at(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ReplayOperations,
    ::testing::ValuesIn(std::vector<ReplayOperationsRow>{
        {R"({"step":"call","op":"SetDisplayGroup","port":1,"kind":1,"enable":false})", "SwitchItem",
         R"({"item":4,"on":0})"},
        {R"({"step":"call","op":"SetDisplayGroup","port":1,"kind":3,"enable":true})", "ExchangeParam",
         R"({"command":1,"value":25})"},
        {R"({"step":"call","op":"QueryObjectContext","port":1,"a":100,"b":200})", "ExchangeParam",
         R"({"command":6,"x":100,"y":200})"},
        {R"({"step":"call","op":"QueryObjectContextEx","port":1,"a":7,"b":8})", "ExchangeParam",
         R"({"command":6,"x":7,"y":8})"},
        {R"({"step":"call","op":"SetObjectColor","port":1,"id":5,"color":2,"default":false})",
         "SetEngineColor", R"({"command":7,"id":5,"color":16711878,"custom":true})"},
        {R"({"step":"call","op":"SetElementColor","port":1,"id":6,"color":3,"default":true,"command":7})",
         "SetEngineColor", R"({"command":7,"id":6,"color":65280,"custom":false})"},
        {R"({"step":"call","op":"InputEventInfo","port":1,"type":302,"name":"Gate","state":2})",
         "InputEventRecord", R"({"type":302,"name":"Gate","state":"Stop"})"},
        {R"({"step":"call","op":"SetRuleConfig","port":1,"prefix":true,"config":{"VideoAnalyseRule":[{"Name":"A","Class":"CrossLineDetection","Config":{"DetectLine":[[0,0],[9,9]]}}]}})",
         "InputRuleConfig", R"({"ruleCount":1})"},
        {R"({"step":"call","op":"SetPosReceiptColor","port":1,"color":"#00FF00"})"
         "\n"
         R"({"step":"data","port":1,"kind":5,"json":{"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[{"Name":"A"}]}}]}})",
         "AddEngineText", R"({"count":1})"},
    }),
    [](const ::testing::TestParamInfo<ReplayOperationsRow>& info) {
        const ReplayOperationsRow& r = info.param;
        return olvane_test::TestNameFrom(std::to_string(info.index) + " " + r.call);
    });

TEST_F(ReplayToolTest, MissingOrRefusedIconFilesAreTheComponentsAffairButTheToolSaysSoOnce) {
    // A GIF of 35 bytes that claims a frame of 8192 x 8192: refused by the image class.
    const hostile::Bytes gif = hostile::HugeGif();
    std::ofstream(m_dir / "huge.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
    const fs::path scenario = Write(
        "icons.jsonl",
        "{\"step\":\"open\",\"port\":1,\"width\":64,\"height\":64}\n"
        "{\"step\":\"call\",\"op\":\"SetImageOverlay\",\"port\":1,\"paths\":[\"no/such.png\"],\"expect\":0}\n"
        "{\"step\":\"call\",\"op\":\"UpdateImageOverlay\",\"port\":1,\"images\":[{\"x\":20,\"y\":20}]}\n"
        "{\"step\":\"render\",\"port\":1}\n"
        "{\"step\":\"call\",\"op\":\"SetImageOverlay\",\"port\":1,\"paths\":[\"no/"
        "such.png\",\"gone.png\",\"huge.gif\"]}\n"
        "{\"step\":\"call\",\"op\":\"SetImageOverlay\",\"port\":1,\"paths\":[\"huge.gif\"]}\n");
    const Result r = Run({scenario.string(), "--out", (m_dir / "o").string()});
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_EQ(Frames(m_dir / "o").size(), 1u);
    EXPECT_NE(r.strOut.find(": 6 steps, 1 port, 1 frame drawn, 1 written to "), std::string::npos)
        << r.strOut;
    // Paths are resolved against the scenario's folder; each is named once.
    const std::string note = "olvane-replay: note: icon file ";
    const std::string tail = " not found; the component draws nothing for it\n";
    const std::string refused =
        " is not a picture the image class draws (BMP, GIF, JPEG, PNG, TIFF or ICO, at most 4096 pixels a "
        "side "
        "and 2^21 in all); the component draws nothing for it\n";
    EXPECT_EQ(r.strErr, note + (m_dir / "no/such.png").string() + tail + note +
                            (m_dir / "gone.png").string() + tail + note + (m_dir / "huge.gif").string() +
                            refused);
}

// A receipt whose names the device sent in UTF-8 reaches the engine beside the component's header,
// and the engine reads it legibly in both receipt modes: its trace reports the text as drawn.
TEST_F(ReplayToolTest, ReceiptsWithChineseNamesAreReadWholeInBothModes) {
    const struct {
        int nMode;
        const char* header;
    } cases[] = {{0, "Item                Unit Price"}, {1, "物品                单价"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nMode);
        const fs::path scenario = Write(
            "r.jsonl",
            "{\"step\":\"call\",\"op\":\"SetPosReceiptMode\",\"mode\":" + std::to_string(c.nMode) +
                "}\n{\"step\":\"open\",\"port\":1,\"width\":352,\"height\":288}\n"
                "{\"step\":\"data\",\"port\":1,\"kind\":5,\"json\":{\"Event\":[{\"Action\":\"Pluse\","
                "\"Code\":\"POSExchange\",\"Data\":{\"ItemList\":[{\"Name\":\"矿泉水\",\"Price\":\"2.00\"},"
                "{\"Name\":\"全麦面包（切片装）\"}]}}]}}\n"
                "{\"step\":\"render\",\"port\":1}\n");
        const fs::path trace = m_dir / "trace.jsonl";
        const Result r = Run({scenario.string(), "--out", (m_dir / "o").string(), "--trace", trace.string()});
        ASSERT_EQ(r.nStatus, 0) << r.strErr;
        std::string text;
        for (const Json::Value& v : ReadTrace(trace))
            if (v["call"] == "AddEngineText") text = v["items"][0]["text"].asString();
        EXPECT_EQ(text.rfind(c.header, 0), 0u) << text;
        EXPECT_NE(text.find("\n矿泉水           2.00"), std::string::npos) << text;
        // Cut after 19 bytes, inside 片: drawn whole at the end of the first piece.
        EXPECT_NE(text.find("\n全麦面包（切片-\n装）"), std::string::npos) << text;
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
    }
}

TEST_F(ReplayToolTest, VersionAndAScenarioFromStandardInput) {
    const Result v = Run({"--version"});
    EXPECT_EQ(v.nStatus, 0);
    EXPECT_EQ(v.strOut.rfind("olvane-replay ", 0), 0u) << v.strOut;
    EXPECT_EQ(std::count(v.strOut.begin(), v.strOut.end(), '.'), 2) << v.strOut;  // MAJOR.MINOR.PATCH

    const fs::path good = Write("in.jsonl",
                                "{\"step\":\"open\",\"port\":1,\"width\":16,\"height\":16}\n"
                                "{\"step\":\"render\",\"port\":1,\"frames\":3}\n");
    const Result r = Run({"-", "--out", (m_dir / "o").string()}, good);
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_EQ(Frames(m_dir / "o").size(), 3u);
    EXPECT_NE(r.strOut.find(": 2 steps, 1 port, 3 frames drawn, 3 written"), std::string::npos) << r.strOut;

    const fs::path bad = Write("bad.jsonl", "{\"step\":\"open\",\"port\":1}\n{\"step\":\"draw\"}\n");
    const Result b = Run({"-", "--out", (m_dir / "o").string()}, bad);
    EXPECT_EQ(b.nStatus, 1);
    EXPECT_EQ(b.strErr.rfind("stdin:2: unknown step \"draw\"", 0), 0u) << b.strErr;
}

TEST_F(ReplayToolTest, EveryBeyondTheFramesDrawnMakesNoSheetButASummary) {
    const fs::path scenario = Write("s.jsonl",
                                    "{\"step\":\"open\",\"port\":1,\"width\":16,\"height\":16}\n"
                                    "{\"step\":\"render\",\"port\":1,\"frames\":3}\n");
    const fs::path sheet = m_dir / "sheet.png";
    const Result r =
        Run({scenario.string(), "--out", (m_dir / "o").string(), "--every", "4", "--sheet", sheet.string()});
    EXPECT_EQ(r.nStatus, 0) << r.strErr;
    EXPECT_FALSE(fs::exists(sheet));
    EXPECT_NE(
        r.strErr.find("no frame was written (--every 4 is more than any port drew), so no contact sheet"),
        std::string::npos)
        << r.strErr;
    EXPECT_NE(r.strOut.find(": 2 steps, 1 port, 3 frames drawn, 0 written to " + (m_dir / "o").string() +
                            ", no sheet\n"),
              std::string::npos)
        << r.strOut;
}

TEST_F(ReplayToolTest, TraceHoldsEveryEngineCallFromStartupToCleanup) {
    const fs::path scenario =
        Write("t.jsonl",
              "{\"step\":\"open\",\"port\":4,\"width\":64,\"height\":48}\n"
              "{\"step\":\"data\",\"port\":4,\"kind\":6,\"objects\":[{\"id\":1,\"box\":[0,0,9,9]}]}\n"
              "{\"step\":\"render\",\"port\":4,\"frames\":2}\n");
    const fs::path trace = m_dir / "trace.jsonl";
    const Result r = Run({scenario.string(), "--out", (m_dir / "o").string(), "--trace", trace.string()});
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    std::vector<std::string> calls;
    for (const Json::Value& v : ReadTrace(trace)) {
        ASSERT_TRUE(v.isObject() && v["call"].isString()) << v;
        calls.push_back(v["call"].asString());
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "EngineStartup");
    // The component shuts the engine down first and then closes the ports still open.
    const auto cleanup = std::find(calls.begin(), calls.end(), "EngineCleanup");
    ASSERT_NE(cleanup, calls.end());
    EXPECT_EQ(std::vector<std::string>(cleanup + 1, calls.end()),
              std::vector<std::string>{"CloseEnginePort"});
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawFrame"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InputBinaryData"), 1);
    EXPECT_NE(r.strOut.find("(" + std::to_string(calls.size()) + " calls)"), std::string::npos) << r.strOut;
}

// ---- A frame against its draw log ----

class LogObserver : public replay::FrameObserver {
public:
    void BeforeFrame(int, HDC hDC) override { HostEnableDrawLog(hDC, true); }
    void AfterFrame(int, HDC hDC, const std::string& strPath) override {
        m_log = HostGetDrawLog(hDC);
        m_strPath = strPath;
        HostEnableDrawLog(hDC, false);
    }
    std::vector<DrawLogEntry> m_log;
    std::string m_strPath;
};

uint32_t ToPixel(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return d;
}

TEST_F(ReplayToolTest, WrittenFrameShowsWhatTheDrawLogSays) {
    const std::string text =
        "{\"step\":\"open\",\"port\":1,\"width\":320,\"height\":240}\n"
        "{\"step\":\"call\",\"op\":\"EnableLineOverlay\",\"port\":1,\"enable\":true}\n"
        "{\"step\":\"call\",\"op\":\"SetLineOverlay\",\"port\":1,\"lines\":[{\"color\":\"#FF2020\",\"width\":"
        "3,"
        "\"points\":[[20,120],[140,120],[140,220],[20,220]],\"text\":\"Zone\"}]}\n"
        "{\"step\":\"call\",\"op\":\"EnableTextOverlay\",\"port\":1,\"enable\":true}\n"
        "{\"step\":\"call\",\"op\":\"SetTextOverlay\",\"port\":1,\"label\":{\"x\":20,\"y\":30,\"size\":8,"
        "\"text\":\"Camera\",\"color\":\"#20FF40\"}}\n"
        "{\"step\":\"call\",\"op\":\"EnableCircleOverlay\",\"port\":1,\"enable\":true}\n"
        "{\"step\":\"call\",\"op\":\"SetCircleOverlay\",\"port\":1,\"label\":{\"x\":250,\"y\":60,\"size\":2,"
        "\"text\":\"P\",\"color\":\"#4080FF\",\"marker\":true}}\n"
        "{\"step\":\"render\",\"port\":1}\n";
    scenario::Scenario scenario;
    scenario::ReadError error;
    ASSERT_TRUE(scenario::ReadScenario(text, "", scenario, error)) << error.strMessage;
    replay::Options options;
    options.strOutDir = m_dir.string();
    LogObserver observer;
    {
        replay::Replayer replayer(options, replay::Picture{}, false);
        replayer.SetObserver(&observer);
        ASSERT_TRUE(replayer.Run(scenario, error)) << error.strMessage;
    }
    ASSERT_FALSE(observer.m_strPath.empty());

    // The file as a client would read it back, through the image class.
    replay::Picture frame;
    ASSERT_TRUE(replay::LoadPicture(observer.m_strPath, frame));
    ASSERT_EQ(frame.nWidth, 320);
    ASSERT_EQ(frame.nHeight, 240);
    auto at = [&frame](int x, int y) {
        return frame.pixels[static_cast<size_t>(y) * frame.nWidth + x] & 0xFFFFFFu;
    };
    const replay::Picture pattern = replay::NeutralPattern(320, 240);
    auto background = [&pattern](int x, int y) {
        return pattern.pixels[static_cast<size_t>(y) * 320 + x] & 0xFFFFFFu;
    };

    int nSegments = 0, nTexts = 0, nEllipses = 0;
    POINT pos{0, 0};
    for (const DrawLogEntry& e : observer.m_log) {
        if (e.call == "MoveToEx") {
            pos = POINT{static_cast<LONG>(e.args.at(0)), static_cast<LONG>(e.args.at(1))};
        } else if (e.call == "LineTo") {
            const POINT to{static_cast<LONG>(e.args.at(0)), static_cast<LONG>(e.args.at(1))};
            const int mx = (pos.x + to.x) / 2, my = (pos.y + to.y) / 2;
            SCOPED_TRACE("LineTo " + std::to_string(mx) + "," + std::to_string(my));
            EXPECT_EQ(at(mx, my), ToPixel(e.penColor));
            pos = to;
            ++nSegments;
        } else if (e.call == "TextOutW") {
            // Some pixel of the text's cell is in the text colour, and the cell is no longer bare.
            const int x0 = static_cast<int>(e.args.at(0)), y0 = static_cast<int>(e.args.at(1));
            const int x1 = std::min(320, x0 + static_cast<int>(e.wtext.size()) * e.fontHeight);
            const int y1 = std::min(240, y0 + e.fontHeight);
            int best = 1 << 30;
            for (int y = std::max(0, y0); y < y1; ++y)
                for (int x = std::max(0, x0); x < x1; ++x)
                    best = std::min(best, Distance(at(x, y), ToPixel(e.textColor)));
            SCOPED_TRACE("TextOutW at " + std::to_string(x0) + "," + std::to_string(y0));
            EXPECT_LT(best, 48);
            ++nTexts;
        } else if (e.call == "Ellipse") {
            const int left = static_cast<int>(e.args.at(0)), top = static_cast<int>(e.args.at(1));
            const int bottom = static_cast<int>(e.args.at(3));
            EXPECT_EQ(at(left, (top + bottom) / 2), ToPixel(e.penColor));
            ++nEllipses;
        }
    }
    EXPECT_EQ(nSegments, 4);  // the closed outline
    EXPECT_EQ(nTexts, 3);     // the label, the caption, the marked point's text
    EXPECT_EQ(nEllipses, 1);
    // Away from everything drawn, the frame is the pattern it started from.
    for (auto [x, y] : {std::pair{300, 230}, std::pair{5, 5}, std::pair{200, 150}})
        EXPECT_EQ(at(x, y), background(x, y));
}

// The bar is redrawn in place as frames are done and removed at the end; off a terminal, or
// with nothing to do, nothing is written.
TEST(ProgressTest, TheBarCountsFramesInPlaceAndClearsItsLine) {
    ::testing::internal::CaptureStderr();
    {
        replay::Progress progress(4, true);
        for (int i = 0; i < 4; ++i) progress.Advance();
    }
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("\r[##########..............................]  25%  1/4 frames"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\r[########################################] 100%  4/4 frames"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
    EXPECT_EQ(shown.find('\n'), std::string::npos);

    // A long replay redraws at most ten times a second, however fast its frames come.
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    {
        replay::Progress progress(200000, true);
        for (int i = 0; i < 200000; ++i) progress.Advance();
    }
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count() /
        100;
    const std::string many = ::testing::internal::GetCapturedStderr();
    const long long redraws = std::count(many.begin(), many.end(), '\r') - 1;  // the last clears the line
    EXPECT_LE(redraws, tenths + 2) << "the first, one a tenth of a second, the last";
    EXPECT_NE(many.find("200000/200000 frames"), std::string::npos);

    for (const auto& [nTotal, bShow] : {std::pair{4LL, false}, std::pair{0LL, true}}) {
        ::testing::internal::CaptureStderr();
        {
            replay::Progress progress(nTotal, bShow);
            progress.Advance();
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
