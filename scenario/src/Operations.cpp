/*
 * Holds the table of component calls that a scenario step can make, and runs them. A row pairs a
 * reader, which fills the Step from JSON, with a call, which passes the Step's fields to the
 * component. Integer arguments travel by position in vecInts, so the order in which a reader
 * pushes them must match the Arg indices in the call of the same row. Readers report bad input by
 * throwing Fail; calls that fail before reaching the component set k.strError. RunCall looks up
 * the row, makes the call, and compares the answer with the expected one if the step has one.
 */
#include "scenario/Operations.h"

#include <algorithm>
#include <filesystem>

#include "ClientRecords.h"
#include "JsonMembers.h"
#include "olvane/IOlvaneComponent.h"
#include "scenario/Step.h"
#include "win32/image.h"

namespace scenario {

namespace {

using R = long long;

// ---- Argument readers shared by several rows ----

void NoArgs(Members&, Step&, const std::string&) {}

// Takes only true or false, kept as 1 or 0 at index 0; the calls turn it back with Arg(s, 0) != 0.
void ReadEnable(Members& m, Step& s, const std::string&) {
    s.vecInts.push_back(m.Bool("enable") ? 1 : 0);
}

// Appends the members in the order of names, which becomes their order in vecInts. Each is
// required and must fit 32 bits, so Arg can cast it to int without loss.
void ReadInts(Members& m, Step& s, std::initializer_list<const char*> names) {
    for (const char* name : names) s.vecInts.push_back(m.Int(name, INT32_MIN, INT32_MAX));
}

void ReadMode(Members& m, Step& s, const std::string&) {
    ReadInts(m, s, {"mode"});
}

void ReadQuery(Members& m, Step& s, const std::string&) {
    ReadInts(m, s, {"a", "b"});
}

// Leaves id, color and default at indices 0, 1 and 2. The colour is read as a plain signed 32-bit
// integer here, so the "#RRGGBB" form is not accepted, unlike in SetPosReceiptColor.
void ReadColorArgs(Members& m, Step& s) {
    ReadInts(m, s, {"id", "color"});
    s.vecInts.push_back(m.Flag("default"));
}

// Fills the one label of the Step; SetTextOverlay and SetCircleOverlay both read it from there.
void ReadLabel(Members& m, Step& s, const std::string&) {
    s.stuLabel = ToTextInfo(m.Need("label"), "label");
}

// The window, player and user parameter an opened port starts with.
void ReadOpen(Members& m, Step& s, const std::string&) {
    // The row for OpenPort has no call, so the kind is what marks this step as an open step. All
    // four members are optional.
    s.kind = StepKind::Open;
    s.nWidth = static_cast<int>(m.Int("width", 1, kMaxWindowSide, 704));
    s.nHeight = static_cast<int>(m.Int("height", 1, kMaxWindowSide, 576));
    s.nFrameRate = static_cast<int>(m.Int("fps", INT32_MIN, INT32_MAX, 25));
    s.nUserParam = static_cast<int>(m.Int("user", INT32_MIN, INT32_MAX, 0));
}

void ReadClose(Members&, Step& s, const std::string&) {
    // Marks the step as a close step, for the same reason as in ReadOpen: its row has no call.
    s.kind = StepKind::Close;
}

// Reads an alarm either as raw bytes or by its fields. "type" is needed in both forms, because it
// is passed to the component beside the record and not taken from the bytes.
void ReadAlarm(Members& m, Step& s, const std::string&) {
    s.stuAlarm.nType = static_cast<int>(m.Int("type", INT32_MIN, INT32_MAX));
    if (m.Has("base64")) {
        // Checked by name up front, so that mixing the two forms gets a message that explains the
        // choice.
        for (const char* other : {"name", "state", "objects", "count", "len"})
            if (m.Has(other)) Throw("give the alarm record as \"base64\" or by its fields, not both");
        s.bAlarmBytes = true;
        s.vecBytes = ToBytes(m.Need("base64"), "base64");
        // ToBytes only applies the general limit for blocks; an alarm record has its own.
        if (s.vecBytes.size() > kAlarmPayloadMax) Throw("an alarm record holds at most 454696 bytes");
        return;
    }
    s.stuAlarm.strName = m.String("name", "");
    // State, count and length are written only if given, so a missing one keeps the value
    // AlarmFields starts with.
    if (auto state = m.OptInt("state", 0, 255)) s.stuAlarm.nState = static_cast<int>(*state);
    if (auto count = m.OptInt("count", INT32_MIN, INT32_MAX))
        s.stuAlarm.nCount = static_cast<int32_t>(*count);
    if (auto len = m.OptInt("len", 0, static_cast<long long>(kAlarmPayloadMax)))
        s.stuAlarm.nLength = static_cast<size_t>(*len);
    if (const Json::Value* objects = m.Find("objects")) {
        ToArray(*objects, "objects", kAlarmMaxObjects);
        for (Json::ArrayIndex i = 0; i < objects->size(); ++i) {
            const std::string at = Index("objects", i);
            Members o((*objects)[i], at);
            // Each object starts as a full block of zeros and the given bytes replace its
            // beginning: 10 bytes of base64 leave the rest zero, and an object without "base64" is
            // all zeros. Longer input is refused before the copy, which would otherwise run past
            // the block.
            std::vector<uint8_t> bytes(kAlarmObjectBytes, 0);
            if (const Json::Value* raw = o.Find("base64")) {
                std::vector<uint8_t> given = ToBytes(*raw, o.Path("base64"));
                if (given.size() > kAlarmObjectBytes)
                    Throw(Quote(o.Path("base64")) + " is longer than 692 bytes");
                std::copy(given.begin(), given.end(), bytes.begin());
            }
            // Each object has its own Members, so unknown names inside it are found here and not
            // by the Members of the step.
            o.Done();
            s.stuAlarm.objects.push_back(std::move(bytes));
        }
    }
    // Check the layout now, so that a bad record stops the replay before it starts; the name's
    // length is checked again once it is in the ANSI code page.
    std::string strError;
    // The check works on a copy, so the step keeps its UTF-8 name for CallInputEventInfo to
    // convert; the packed bytes themselves are dropped.
    AlarmFields probe = s.stuAlarm;
    probe.strName.clear();
    if (!PackAlarmRecord(probe, strError)) Throw(strError);
}

// Turns "config" into the bytes for SetRuleConfig. A string is taken as it stands and not parsed,
// so a scenario can also pass text that is not valid JSON; an object or array is written out as
// JSON text.
void ReadRuleConfig(Members& m, Step& s, const std::string&) {
    const Json::Value& config = m.Need("config");
    std::string text;
    if (config.isString()) {
        text = config.asString();
    } else if (config.isObject() || config.isArray()) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        writer["emitUTF8"] = true;
        text = Json::writeString(writer, config);
    } else {
        Throw("\"config\" must be a JSON text (a string) or a JSON object or array, not " + TypeName(config));
    }
    // The call hands over a char pointer without a length, so a NUL inside the text would cut it
    // short there.
    if (text.find('\0') != std::string::npos) Throw("\"config\" holds a NUL byte");
    // No value and zero are different: without a value no prefix is written, while 0 is a prefix
    // byte like another.
    std::optional<uint8_t> prefix;
    if (const Json::Value* p = m.Find("prefix")) {
        // true asks for a counted prefix, false is the same as leaving "prefix" out, and an
        // integer from 0 to 255 is used as the byte itself, even if it does not match the number
        // of rules.
        if (p->isBool()) {
            if (p->asBool()) {
                // The count byte the client would write: the number of rules in the text.
                static constexpr std::string_view kSection = "VideoAnalyseRule";
                // The rules are the array itself or the section inside the object. A "config"
                // given as a string yields null here, since its text is not parsed, and so cannot
                // be combined with true.
                const Json::Value* rules =
                    config.isArray()    ? &config
                    : config.isObject() ? config.find(kSection.data(), kSection.data() + kSection.size())
                                        : nullptr;
                if (!rules || !rules->isArray())
                    Throw(
                        "\"prefix\": true counts the rules of a JSON \"config\" with a \"VideoAnalyseRule\" "
                        "array");
                // The count stops at 127, the largest value of a signed char: 3 rules give 3, 200
                // rules give 127.
                prefix = static_cast<uint8_t>(std::min<Json::ArrayIndex>(rules->size(), 127));
            }
        } else {
            prefix = static_cast<uint8_t>(ToInt(*p, "prefix", 0, 255));
        }
    }
    // The flag follows from whether a prefix exists, so it always agrees with the bytes packed in
    // the next step.
    s.bSkipFirstChar = prefix.has_value();
    s.vecBytes = PackRuleConfig(text, prefix);
}

// Both members must be present, but either may be null. Null is kept apart from an empty string,
// because the call passes a null pointer for the first and a pointer to an empty text for the
// second.
void ReadLabels(Members& m, Step& s, const std::string&) {
    auto text = [&](const char* name, bool& bNull, std::string& out) {
        const Json::Value& v = m.Need(name);
        bNull = v.isNull();
        if (!bNull) out = ToString(v, name);
    };
    text("first", s.bNullFirst, s.strFirst);
    text("second", s.bNullSecond, s.strSecond);
}

// ---- Calls ----

int Arg(const Step& s, size_t i) {
    return static_cast<int>(s.vecInts.at(i));
}

bool Ansi(CallContext& k, const std::string& utf8, std::string& out, const char* what) {
    if (Utf8ToAnsiExact(utf8, out)) return true;
    k.strError = std::string(what) + " \"" + utf8 + "\" cannot be written in the ANSI code page (936)";
    return false;
}

// Builds the record at the time of the call, since the name must first be converted. The 0
// returned on failure is not an answer from the component: RunCall looks at k.strError before it
// looks at the result.
R CallInputEventInfo(CallContext& k, const Step& s) {
    std::vector<uint8_t> record;
    if (s.bAlarmBytes) {
        record = s.vecBytes;
    } else {
        // The step is const and keeps its UTF-8 name, so the converted name goes into a copy.
        AlarmFields alarm = s.stuAlarm;
        if (!Ansi(k, s.stuAlarm.strName, alarm.strName, "the name")) return 0;
        std::optional<std::vector<uint8_t>> packed = PackAlarmRecord(alarm, k.strError);
        if (!packed) return 0;
        record = std::move(*packed);
    }
    // A record of no bytes still needs an address: the feed refuses only null.
    static const uint8_t kNoBytes = 0;
    const void* pRecord = record.empty() ? static_cast<const void*>(&kNoBytes) : record.data();
    return k.pComponent->InputEventInfo(s.nPort, s.stuAlarm.nType, pRecord, static_cast<int>(record.size()));
}

// The two converted strings are locals that live until the call returns, which keeps the pointers
// from c_str() valid during it.
R CallSetInfoTextLabels(CallContext& k, const Step& s) {
    std::string first, second;
    if (!s.bNullFirst && !Ansi(k, s.strFirst, first, "the label")) return 0;
    if (!s.bNullSecond && !Ansi(k, s.strSecond, second, "the label")) return 0;
    return k.pComponent->SetInfoTextLabels(s.bNullFirst ? nullptr : first.c_str(),
                                           s.bNullSecond ? nullptr : second.c_str());
}

// Passes on the whole list of paths, missing and unreadable files included, and notes those files
// in the context. A file lands in at most one of the two lists, as only an existing one is loaded.
R CallSetImageOverlay(CallContext& k, const Step& s) {
    std::vector<std::string> paths;
    for (const std::string& path : s.vecPaths) {
        // The component skips a picture it cannot load, silently, as it should; the user of the
        // tool still hears of it.
        std::error_code ec;
        // The overload with an error code reports a failed lookup as false instead of throwing. An
        // empty path is not looked up and not reported as missing.
        const bool bExists = !path.empty() && std::filesystem::exists(path, ec);
        if (!path.empty() && !bExists) k.vecMissingFiles.push_back(path);
        // An entry is added for every path, even an empty or missing one, so that the positions in
        // the list match those in the scenario.
        paths.emplace_back();
        if (!Ansi(k, path, paths.back(), "the path")) return 0;
        // The image class keeps what it decided about the file, so the component's first frame
        // does not decide it again.
        CImage image;
        // Load gets the converted path, so this has to come after Ansi has filled the entry.
        if (bExists && FAILED(image.Load(paths.back().c_str()))) k.vecRefusedFiles.push_back(path);
    }
    return k.pComponent->SetImageOverlay(s.nPort, &paths);
}

// Names for the table's fourth column, which OpTakesPort reports.
constexpr bool kPort = true;
constexpr bool kNoPort = false;

// In slot order. OpenPort and ClosePort have no call here: they run as open and close steps,
// which bring the port's window, surface and player along.
constexpr OpRow kOps[] = {
    {Op::GetDataCallback, "GetDataCallback", ResultKind::Pointer, kNoPort, NoArgs,
     [](CallContext& k, const Step&) -> R { return k.pComponent->GetDataCallback() != nullptr; }},
    {Op::GetDrawCallback, "GetDrawCallback", ResultKind::Pointer, kNoPort, NoArgs,
     [](CallContext& k, const Step&) -> R { return k.pComponent->GetDrawCallback() != nullptr; }},
    {Op::GetDrawCallbackEx, "GetDrawCallbackEx", ResultKind::Pointer, kNoPort, NoArgs,
     [](CallContext& k, const Step&) -> R { return k.pComponent->GetDrawCallbackEx() != nullptr; }},
    {Op::GetPortContext, "GetPortContext", ResultKind::Pointer, kPort, NoArgs,
     [](CallContext& k, const Step& s) -> R { return k.pComponent->GetPortContext(s.nPort) != nullptr; }},
    {Op::OpenPort, "OpenPort", ResultKind::Int, kPort, ReadOpen, nullptr},
    {Op::ClosePort, "ClosePort", ResultKind::Int, kPort, ReadClose, nullptr},
    {Op::SetRuleConfig, "SetRuleConfig", ResultKind::Int, kPort, ReadRuleConfig,
     [](CallContext& k, const Step& s) -> R {
         // The bytes start with the prefix if there is one, and bSkipFirstChar tells the component
         // so. No length is passed.
         return k.pComponent->SetRuleConfig(s.nPort, reinterpret_cast<const char*>(s.vecBytes.data()),
                                            s.bSkipFirstChar);
     }},
    {Op::InputEventInfo, "InputEventInfo", ResultKind::Int, kPort, ReadAlarm, CallInputEventInfo},
    {Op::SetInfoTextLabels, "SetInfoTextLabels", ResultKind::Int, kNoPort, ReadLabels, CallSetInfoTextLabels},
    {Op::SetDisplayGroup, "SetDisplayGroup", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) {
         // The kind goes to index 0 and the flag to index 1. "enable" is read as a flag here, so
         // an integer is allowed and reaches the component unchanged, unlike in ReadEnable.
         ReadInts(m, s, {"kind"});
         s.vecInts.push_back(m.Flag("enable"));
     },
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->SetDisplayGroup(s.nPort, Arg(s, 0), Arg(s, 1));
     }},
    {Op::QueryObjectContext, "QueryObjectContext", ResultKind::Int, kPort, ReadQuery,
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->QueryObjectContext(s.nPort, Arg(s, 0), Arg(s, 1));
     }},
    {Op::SetObjectColor, "SetObjectColor", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) { ReadColorArgs(m, s); },
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->SetObjectColor(s.nPort, Arg(s, 0), Arg(s, 1), Arg(s, 2));
     }},
    {Op::QueryObjectContextEx, "QueryObjectContextEx", ResultKind::Int, kPort, ReadQuery,
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->QueryObjectContextEx(s.nPort, Arg(s, 0), Arg(s, 1));
     }},
    {Op::SetElementColor, "SetElementColor", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) {
         // "command" is pushed after the three shared arguments and so becomes Arg 3; reading it
         // first would shift all the others.
         ReadColorArgs(m, s);
         ReadInts(m, s, {"command"});
     },
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->SetElementColor(s.nPort, Arg(s, 0), Arg(s, 1), Arg(s, 2), Arg(s, 3));
     }},
    {Op::GetDataKind, "GetDataKind", ResultKind::Int, kPort, NoArgs,
     [](CallContext& k, const Step& s) -> R { return k.pComponent->GetDataKind(s.nPort); }},
    {Op::EnablePolylineOverlay, "EnablePolylineOverlay", ResultKind::Int, kPort, ReadEnable,
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->EnablePolylineOverlay(s.nPort, Arg(s, 0) != 0);
     }},
    {Op::SetPolylineOverlay, "SetPolylineOverlay", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) {
         s.vecPolylines = ToPolylines(m.Need("polylines"), "polylines");
         // Optional, but pushed in either case, since the call always reads index 0.
         s.vecInts.push_back(m.Bool("ex", false) ? 1 : 0);
     },
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->SetPolylineOverlay(s.nPort, &s.vecPolylines, Arg(s, 0) != 0);
     }},
    {Op::EnableLineOverlay, "EnableLineOverlay", ResultKind::Int, kPort, ReadEnable,
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->EnableLineOverlay(s.nPort, Arg(s, 0) != 0);
     }},
    {Op::SetLineOverlay, "SetLineOverlay", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) { s.vecLines = ToLines(m.Need("lines"), "lines"); },
     [](CallContext& k, const Step& s) -> R { return k.pComponent->SetLineOverlay(s.nPort, &s.vecLines); }},
    {Op::EnableTextOverlay, "EnableTextOverlay", ResultKind::Int, kPort, ReadEnable,
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->EnableTextOverlay(s.nPort, Arg(s, 0) != 0);
     }},
    {Op::SetTextOverlay, "SetTextOverlay", ResultKind::Int, kPort, ReadLabel,
     [](CallContext& k, const Step& s) -> R { return k.pComponent->SetTextOverlay(s.nPort, &s.stuLabel); }},
    {Op::EnableCircleOverlay, "EnableCircleOverlay", ResultKind::Int, kPort, ReadEnable,
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->EnableCircleOverlay(s.nPort, Arg(s, 0) != 0);
     }},
    {Op::SetCircleOverlay, "SetCircleOverlay", ResultKind::Int, kPort, ReadLabel,
     [](CallContext& k, const Step& s) -> R { return k.pComponent->SetCircleOverlay(s.nPort, &s.stuLabel); }},
    {Op::SetPosReceiptMode, "SetPosReceiptMode", ResultKind::None, kNoPort, ReadMode,
     [](CallContext& k, const Step& s) -> R {
         // The component gives no answer here, so the row returns 0, and that is what RunCall
         // would compare with an expected value.
         k.pComponent->SetPosReceiptMode(Arg(s, 0));
         return 0;
     }},
    {Op::SetPosReceiptColor, "SetPosReceiptColor", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) { s.vecInts.push_back(ToColor(m.Need("color"), "color")); },
     [](CallContext& k, const Step& s) -> R {
         // Reads vecInts directly instead of through Arg: a colour may use all 32 unsigned bits,
         // and 0xFFFFFFFF fits the long long but not an int.
         return k.pComponent->SetPosReceiptColor(s.nPort, static_cast<COLORREF>(s.vecInts.at(0)));
     }},
    {Op::EnablePosReceipt, "EnablePosReceipt", ResultKind::Int, kNoPort, ReadEnable,
     [](CallContext& k, const Step& s) -> R { return k.pComponent->EnablePosReceipt(Arg(s, 0) != 0); }},
    {Op::SetImageOverlay, "SetImageOverlay", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string& strBaseDir) {
         // This reader is the one that uses the base folder; relative paths are resolved while
         // reading, so the call no longer needs it.
         s.vecPaths = ToPaths(m.Need("paths"), "paths", strBaseDir);
     },
     CallSetImageOverlay},
    {Op::EnableImageOverlay, "EnableImageOverlay", ResultKind::Int, kPort, ReadEnable,
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->EnableImageOverlay(s.nPort, Arg(s, 0) != 0);
     }},
    {Op::UpdateImageOverlay, "UpdateImageOverlay", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) { s.vecImages = ToImages(m.Need("images"), "images"); },
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->UpdateImageOverlay(s.nPort, &s.vecImages);
     }},
    {Op::SetScaleMode, "SetScaleMode", ResultKind::Int, kPort, ReadMode,
     [](CallContext& k, const Step& s) -> R { return k.pComponent->SetScaleMode(s.nPort, Arg(s, 0)); }},
    {Op::SetDefaultVideoSize, "SetDefaultVideoSize", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) {
         ReadInts(m, s, {"width", "height"});
     },
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->SetDefaultVideoSize(s.nPort, Arg(s, 0), Arg(s, 1));
     }},
    {Op::SetNotifyCallback, "SetNotifyCallback", ResultKind::Int, kPort,
     [](Members& m, Step& s, const std::string&) {
         ReadInts(m, s, {"param"});
         // Both default to true. Setting "callback" or "user" to false makes the call pass null in
         // its place, so a scenario can try each case separately.
         s.bNotifyCallback = m.Bool("callback", true);
         s.bNotifyUser = m.Bool("user", true);
     },
     [](CallContext& k, const Step& s) -> R {
         return k.pComponent->SetNotifyCallback(s.nPort, s.bNotifyCallback ? k.pfnNotify : nullptr, Arg(s, 0),
                                                s.bNotifyUser ? k.pNotifyUser : nullptr);
     }},
    {Op::GetNotifyState, "GetNotifyState", ResultKind::Bool, kPort, NoArgs,
     [](CallContext& k, const Step& s) -> R { return k.pComponent->GetNotifyState(s.nPort) ? 1 : 0; }},
    {Op::EnableNotify, "EnableNotify", ResultKind::None, kPort, ReadEnable,
     [](CallContext& k, const Step& s) -> R {
         k.pComponent->EnableNotify(s.nPort, Arg(s, 0) != 0);
         return 0;
     }},
};

// Row i is slot i + 1, so a row is found by its slot.
constexpr bool InSlotOrder() {
    for (size_t i = 0; i < std::size(kOps); ++i)
        if (static_cast<size_t>(kOps[i].op) != i + 1) return false;
    return true;
}
static_assert(InSlotOrder(), "the operation rows are in slot order");
// Relies on EnableNotify being the last operation: a new one added after it needs its own row, and
// this check must then name the new last one.
static_assert(std::size(kOps) == static_cast<size_t>(Op::EnableNotify), "one row per operation");

}  // namespace

// Looks up by position: slot 5, OpenPort, is kOps[4]. Slot 0 and values beyond the table give
// null, so callers must check the result.
const OpRow* FindOp(Op op) {
    const auto nSlot = static_cast<size_t>(op);
    return nSlot >= 1 && nSlot <= std::size(kOps) ? &kOps[nSlot - 1] : nullptr;
}

// Compares the whole name, case included, and gives null for an unknown one.
const OpRow* FindOp(std::string_view name) {
    for (const OpRow& row : kOps)
        if (name == row.szName) return &row;
    return nullptr;
}

// An unknown operation counts as taking no port.
bool OpTakesPort(Op op) {
    const OpRow* row = FindOp(op);
    return row && row->bPort;
}

// Returns true if the call was made and its answer was the expected one, or none was expected;
// otherwise strError says why. ctx.strError has to be empty on entry, since it is not cleared here
// and an older text would fail this step too.
bool RunCall(CallContext& ctx, const Step& step, std::string& strError) {
    const OpRow* row = FindOp(step.op);
    if (!row || !row->pfnCall) {
        strError = "no call for this operation";  // open and close come as their own steps
        return false;
    }
    const long long nResult = row->pfnCall(ctx, step);
    // Comes before the comparison, because a call that gave up returns 0, which could happen to
    // equal the expected value.
    if (!ctx.strError.empty()) {
        strError = ctx.strError;
        return false;
    }
    // Pointer rows return only whether the pointer is non-null, so their expected value has to be
    // 0 or 1, never an address.
    if (step.nExpect && *step.nExpect != nResult) {
        // Words both numbers in the terms of the row's result, so a failed pointer check reads
        // "answered null, expected an address" and not "answered 0, expected 1".
        auto show = [row](long long n) -> std::string {
            switch (row->result) {
                case ResultKind::Bool:
                    return n ? "true" : "false";
                case ResultKind::Pointer:
                    return n ? "an address" : "null";
                default:
                    return std::to_string(n);
            }
        };
        strError =
            std::string(row->szName) + " answered " + show(nResult) + ", expected " + show(*step.nExpect);
        return false;
    }
    return true;
}

}  // namespace scenario
