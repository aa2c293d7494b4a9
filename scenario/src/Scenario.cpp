/*
 * Reads a scenario text, one JSON object per line, into a list of steps. ReadScenario cuts the
 * text at newlines and hands each line to ReadStep, which parses it and lets ReadStepMembers fill
 * a Step according to the step's name, with ReadCall and ReadData for the two larger forms. Those
 * readers refuse a line by throwing, and ReadStep turns the exception into a message, so they
 * return no error codes. Reading ends at the first refused line, and the caller's step and
 * scenario are assigned only once complete.
 */
#include "scenario/Scenario.h"

#include <json/json.h>

#include <memory>

#include "ClientRecords.h"
#include "JsonMembers.h"

namespace scenario {

namespace {

// ---- Steps ----

void ReadCall(Members& m, Step& s, const std::string& strBaseDir) {
    // The operation's table row decides the rest: whether a port is read, which function reads the
    // arguments, and what form "expect" may take. The expectation ends up as an int whatever the
    // result kind.
    const std::string name = m.String("op");
    const OpRow* row = FindOp(name);
    if (!row) Throw("unknown operation " + Quote(name));
    s.op = row->op;
    if (row->bPort) s.nPort = static_cast<int>(m.Int("port", INT32_MIN, INT32_MAX));
    row->pfnRead(m, s, strBaseDir);
    if (const Json::Value* expect = m.Find("expect")) {
        // These are the open and close steps, which stop the replay on any answer but 0.
        if (s.kind == StepKind::Open || s.kind == StepKind::Close)
            Throw(name + " takes no \"expect\": any answer but 0 stops the replay");
        switch (row->result) {
            // Throw leaves the function, so this case does not run on into the next.
            case ResultKind::None:
                Throw(name + " answers nothing, so there is nothing to \"expect\"");
            case ResultKind::Int:
                s.nExpect = ToInt(*expect, "expect", INT32_MIN, INT32_MAX);
                break;
            case ResultKind::Bool:
                s.nExpect = ToBool(*expect, "expect") ? 1 : 0;
                break;
            // An address cannot be known in advance, so only null or not null can be expected,
            // kept as 0 or 1.
            case ResultKind::Pointer:
                if (!expect->isBool())
                    Throw("\"expect\" of " + name + " is true (an address) or false (null)");
                s.nExpect = expect->asBool() ? 1 : 0;
                break;
        }
    }
}

// Fills vecBytes either from raw base64, open to any kind, or from content whose form depends on
// the kind: text for 5, crowd counts for 16, object records for the rest.
void ReadData(Members& m, Step& s) {
    s.nKind = static_cast<int>(m.Int("kind", INT32_MIN, INT32_MAX));
    s.nParam = static_cast<int>(m.Int("param", INT32_MIN, INT32_MAX, 0));
    if (m.Has("base64")) {
        // The list names the content members of all kinds, so raw bytes cannot be mixed with a
        // member that belongs to another kind either.
        for (const char* other : {"json", "text", "objects", "total", "counts", "grid"})
            if (m.Has(other)) Throw("give the block as \"base64\" or by its content, not both");
        s.vecBytes = ToBytes(m.Need("base64"), "base64");
    } else if (s.nKind == 5) {
        if (m.OneOf({"json", "text", "base64"}) == 0) {
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            writer["emitUTF8"] = true;
            const std::string text = Json::writeString(writer, m.Need("json"));
            s.vecBytes.assign(text.begin(), text.end());
        } else {
            const std::string text = m.String("text");
            // The block is handed over as NUL-terminated text, so a NUL inside would end it early
            // for a reader that stops there.
            if (text.find('\0') != std::string::npos) Throw("\"text\" holds a NUL byte");
            s.vecBytes.assign(text.begin(), text.end());
        }
    } else if (s.nKind == 16) {
        const auto total = static_cast<uint16_t>(m.Int("total", 0, 0xFFFF));
        std::vector<uint16_t> counts;
        const Json::Value& c = ToArray(m.Need("counts"), "counts", kMaxRecords);
        for (Json::ArrayIndex i = 0; i < c.size(); ++i)
            counts.push_back(static_cast<uint16_t>(ToInt(c[i], Index("counts", i), 0, 0xFFFF)));
        // Rows are joined one after another, and the row count becomes the first dimension:
        // [[1,2,3],[4,5,6]] gives the cells 1 to 6 with dimensions 2 and 3.
        const Json::Value& g = ToArray(m.Need("grid"), "grid", 0xFFFF);
        std::vector<uint8_t> cells;
        size_t nCols = 0;
        for (Json::ArrayIndex r = 0; r < g.size(); ++r) {
            const std::string at = Index("grid", r);
            const Json::Value& row = ToArray(g[r], at, 0xFFFF);
            // The first row sets the width for the others. An empty grid leaves it at 0, which
            // gives a 0 x 0 grid without cells.
            if (r == 0) nCols = row.size();
            if (row.size() != nCols)
                Throw(Quote(at) + " holds " + std::to_string(row.size()) +
                      " cells; the rows before it hold " + std::to_string(nCols));
            // Checked before each row is copied, because the limits on the sides alone would let
            // over four billion cells through.
            if (cells.size() + row.size() > kMaxBlockBytes) Throw("\"grid\" is larger than a block may be");
            for (Json::ArrayIndex k = 0; k < row.size(); ++k)
                cells.push_back(static_cast<uint8_t>(ToInt(row[k], Index(at, k), 0, 255)));
        }
        std::optional<std::vector<uint8_t>> block = PackCrowdCounts(
            total, counts, static_cast<uint16_t>(g.size()), static_cast<uint16_t>(nCols), cells);
        if (!block) Throw("the crowd counts do not fit a count record");
        s.vecBytes = std::move(*block);
    } else {
        m.OneOf({"objects", "base64"});
        const Json::Value& objects = ToArray(m.Need("objects"), "objects", kMaxRecords);
        std::vector<ObjectRecordFields> records;
        for (Json::ArrayIndex i = 0; i < objects.size(); ++i)
            records.push_back(ToObjectRecord(objects[i], Index("objects", i)));
        s.vecBytes = PackObjectRecords(records);
    }
    // Applies to every form above, raw base64 included.
    if (s.vecBytes.size() > kMaxBlockBytes)
        Throw("the block is larger than " + std::to_string(kMaxBlockBytes) + " bytes");
}

void ReadStepMembers(Members& m, Step& s, const std::string& strBaseDir) {
    const std::string name = m.String("step");
    auto port = [&] { s.nPort = static_cast<int>(m.Int("port", INT32_MIN, INT32_MAX)); };
    if (name == "open") {
        // s.kind is not set in this branch, so it keeps the value a new Step starts with.
        s.op = Op::OpenPort;
        port();
        FindOp(Op::OpenPort)->pfnRead(m, s, strBaseDir);
    } else if (name == "close") {
        s.kind = StepKind::Close;
        s.op = Op::ClosePort;
        port();
    } else if (name == "resize") {
        s.kind = StepKind::Resize;
        port();
        s.nWidth = static_cast<int>(m.Int("width", 1, kMaxWindowSide));
        s.nHeight = static_cast<int>(m.Int("height", 1, kMaxWindowSide));
    } else if (name == "player") {
        s.kind = StepKind::Player;
        port();
        if (auto fps = m.OptInt("fps", INT32_MIN, INT32_MAX)) s.nFrameRate = static_cast<int>(*fps);
        if (auto frame = m.OptInt("frame", INT32_MIN, INT32_MAX)) s.nFrameNumber = static_cast<int>(*frame);
        if (!s.nFrameRate && !s.nFrameNumber) Throw("give \"fps\", \"frame\" or both");
    } else if (name == "render") {
        s.kind = StepKind::Render;
        port();
        s.nFrames = static_cast<int>(m.Int("frames", 1, kMaxFramesPerStep, 1));
        if (const Json::Value* type = m.Find("type")) {
            s.bTyped = true;
            s.nDrawType = static_cast<int>(ToInt(*type, "type", INT32_MIN, INT32_MAX));
        }
        // A given "type" makes the step typed unless "typed" says otherwise: "type" 3 with "typed"
        // false keeps the number 3 but leaves bTyped false.
        s.bTyped = m.Bool("typed", s.bTyped);
    } else if (name == "call") {
        s.kind = StepKind::Call;
        ReadCall(m, s, strBaseDir);
    } else if (name == "data") {
        s.kind = StepKind::Data;
        port();
        ReadData(m, s);
    } else {
        Throw("unknown step " + Quote(name) + " (open, close, resize, player, render, call, data)");
    }
    m.Done();
}

}  // namespace

// There are three outcomes: true with bStep false for a blank or comment line, true with bStep
// true for a step, and false with strError for a refused line. A caller must look at bStep before
// using step.
bool ReadStep(std::string_view line, int nLine, const std::string& strBaseDir, Step& step, bool& bStep,
              std::string& strError) {
    bStep = false;
    try {
        size_t first = 0;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r'))
            ++first;
        if (first == line.size() || line[first] == '#') return true;
        // Comes after the comment test, so a comment may be of any length, while the parser is
        // given only lines within the limit.
        if (line.size() > kMaxLineBytes)
            Throw("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");

        // Strict settings: the root must be an object or array, nothing may follow it, and a
        // repeated member is an error instead of the last one winning.
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        builder["strictRoot"] = true;
        builder["allowSingleQuotes"] = false;
        builder["failIfExtra"] = true;
        builder["rejectDupKeys"] = true;
        builder["allowSpecialFloats"] = false;
        builder["stackLimit"] = 200;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(line.data(), line.data() + line.size(), &root, &errors)) {
            // The reader writes "* Line 1, Column N\n  what\n" per error; keep the first, on one line.
            std::string column;
            const size_t at = errors.find("Column ");
            if (at != std::string::npos) {
                const size_t end = errors.find_first_not_of("0123456789", at + 7);
                column = " at column " + errors.substr(at + 7, end - (at + 7));
            }
            std::string what;
            const size_t nl = errors.find('\n');
            if (nl != std::string::npos) {
                const size_t begin = errors.find_first_not_of(' ', nl + 1);
                if (begin != std::string::npos) what = errors.substr(begin, errors.find('\n', begin) - begin);
            }
            Throw("invalid JSON" + column + (what.empty() ? std::string() : ": " + what));
        }
        // Filled apart from the caller's step, so an exception halfway leaves that one as it was.
        Step s;
        s.nLine = nLine;
        Members m(root, "");
        ReadStepMembers(m, s, strBaseDir);
        step = std::move(s);
        bStep = true;
        return true;
    } catch (const Fail& fail) {
        strError = fail.strMessage;
    } catch (const std::bad_alloc&) {
        strError = "out of memory";
    } catch (const std::exception& e) {
        // JsonCpp reports a nesting deeper than its limit by throwing.
        strError = std::string("invalid JSON: ") + e.what();
    }
    return false;
}

// Blank and comment lines are counted as well, so the number in an error is the line's place in
// the text. A newline at the very end starts no further line: "a\nb\n" has two.
bool ReadScenario(std::string_view text, const std::string& strBaseDir, Scenario& scenario,
                  ReadError& error) {
    try {
        Scenario out;
        int nLine = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            // The last line may lack its newline; pos then moves past the size and the loop ends.
            if (end == std::string_view::npos) end = text.size();
            ++nLine;
            Step step;
            bool bStep = false;
            std::string strError;
            if (!ReadStep(text.substr(pos, end - pos), nLine, strBaseDir, step, bStep, strError)) {
                error = ReadError{nLine, strError};
                return false;
            }
            if (bStep) {
                if (step.kind == StepKind::Render) {
                    // The total is tested after each step, so the error names the line that
                    // crossed the limit.
                    out.nFramesTotal += step.nFrames;
                    if (out.nFramesTotal > kMaxFramesTotal) {
                        error = ReadError{nLine, "the scenario renders more than " +
                                                     std::to_string(kMaxFramesTotal) + " frames"};
                        return false;
                    }
                }
                out.vecSteps.push_back(std::move(step));
            }
            pos = end + 1;
        }
        out.nLines = nLine;
        scenario = std::move(out);
        return true;
    } catch (const std::exception&) {
        error = ReadError{0, "out of memory"};
        return false;
    }
}

}  // namespace scenario
