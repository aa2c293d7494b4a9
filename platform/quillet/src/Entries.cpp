// The engine's exported entries: each checks its arguments, works on its port, and reports the
// call to the trace hook. No exception leaves an entry.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Decode.h"
#include "Draw.h"
#include "Registry.h"
#include "TextLines.h"
#include "Trace.h"
#include "quillet/quillet.h"

using namespace quillet;

namespace {

// Exchange commands.
constexpr int kCommandTrack = 1;
// Reads a point from the record's first two integers and writes its answer back into the same
// record, so the caller's buffer is both input and output.
constexpr int kCommandObjectContext = 6;
// Color commands.
constexpr int kColorObject = 7;

// Smallest nSize accepted for the object context command. The answer writes up to byte 100, so a
// shorter record must be refused before anything is copied into it.
constexpr int kObjectContextSize = 128;
// Caps the objects listed in one trace line; the full record count is still reported beside the
// list.
constexpr int kTracedObjects = 64;

// Runs an entry's work and turns an exception into -1, the same value the entries use for refused
// arguments. The exported functions are extern "C", so callers cannot be expected to handle a C++
// exception. Work has to return something that converts to int.
template <typename Work>
int guarded(Work&& work) {
    try {
        return work();
    } catch (...) {
        return -1;
    }
}

// Reports a call when the hook is set; describe() adds the call's members.
template <typename Describe>
void trace(const char* szCall, int nResult, Describe&& describe) {
    // Tested first so that describe() and its text conversions cost nothing while no hook is set.
    if (!trace_enabled()) return;
    // This runs after the work and outside guarded(), so it needs its own catch: a failure while
    // building the line must neither leave the entry nor change nResult.
    try {
        JsonLine line(szCall);
        describe(line);
        line.Num("result", nResult);
        trace_emit(line.Finish());
    } catch (...) {
        // A trace that cannot be written is left out; the call itself has been made.
    }
}

// Adds the raw records of a binary input to the trace. It is called even when the input was
// refused, so it repeats the pointer and length checks instead of relying on the result.
void trace_objects(JsonLine& line, const void* pData, int nLen) {
    if (pData == nullptr || nLen < 0) return;
    line.Num("records", nLen / kObjectRecordSize);
    // With 100 records, "records" says 100 while "objects" lists the first 64.
    const int n = std::min(nLen / kObjectRecordSize, kTracedObjects);
    line.BeginArray("objects");
    for (int i = 0; i < n; ++i) {
        const ObjectRecord r = read_object_record(static_cast<const uint8_t*>(pData) + i * kObjectRecordSize);
        line.BeginObject().Num("id", r.id).Num("type", r.type).Num("flags", r.flags).BeginArray("box");
        for (int k = 0; k < 4; ++k) line.Element(r.box[k]);
        line.EndArray().EndObject();
    }
    line.EndArray();
}

// Shared body of InputBinaryData and InputKindData, which differ in the name they trace. It
// returns -1 for a null buffer, a negative length or kind, or a port that is not found.
int input_objects(int nPort, int nKind, void* pData, int nLen) {
    if (pData == nullptr || nLen < 0 || nKind < 0) return -1;
    auto port = Registry::Instance().Find(nPort);
    if (!port) return -1;
    // Integer division drops an incomplete record at the end: a length of two and a half records
    // passes 2. A length below one record passes 0 and the call still returns 0.
    port->AddObjects(nKind, static_cast<const uint8_t*>(pData), nLen / kObjectRecordSize);
    return 0;
}

}  // namespace

extern "C" {

// Sets the hook that every other entry reports to through trace(). This call itself is not traced.
void QltSetTrace(QltTraceCallback pfn, void* pUser) {
    set_trace(pfn, pUser);
}

int EngineStartup(void) {
    const int r = guarded([] { return Registry::Instance().Startup(); });
    trace("EngineStartup", r, [](JsonLine&) {});
    return r;
}

int EngineCleanup(void) {
    const int r = guarded([] { return Registry::Instance().Cleanup(); });
    trace("EngineCleanup", r, [](JsonLine&) {});
    return r;
}

int OpenEnginePort(int nPort) {
    // The result is the registry's own, passed through unchanged; guarded() adds -1 for an
    // exception.
    const int r = guarded([&] { return Registry::Instance().Open(nPort); });
    trace("OpenEnginePort", r, [&](JsonLine& l) { l.Num("port", nPort); });
    return r;
}

int CloseEnginePort(int nPort) {
    const int r = guarded([&] { return Registry::Instance().Close(nPort); });
    trace("CloseEnginePort", r, [&](JsonLine& l) { l.Num("port", nPort); });
    return r;
}

// The port receives the kind, the item and the four color parts. nFlag has no effect on the result
// and appears in the trace alone.
int SetKindColor(int nPort, int nKind, int nItem, int nFlag, QltColor color) {
    const int r = guarded([&] {
        auto port = Registry::Instance().Find(nPort);
        return port ? port->SetKindColor(nKind, nItem, color.r, color.g, color.b, color.a) : -1;
    });
    trace("SetKindColor", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("kind", nKind).Num("item", nItem).Num("flag", nFlag).BeginArray("color");
        l.Element(color.r).Element(color.g).Element(color.b).Element(color.a).EndArray();
    });
    return r;
}

// Takes the port's snapshot for this frame, finds the drawing size and draws. nFrameNumber is
// traced but does not choose what is drawn. The result is 0 when drawn and -1 when the port is
// missing, hDC is null or no size is found.
int DrawFrame(int nPort, HDC hDC, HWND hWnd, int nFrameNumber) {
    // Counts and size live outside the guarded work so that the trace can report them afterwards.
    // They stay zero when the call stops before drawing.
    DrawCounts counts;
    int nWidth = 0, nHeight = 0;
    const int r = guarded([&] {
        auto port = Registry::Instance().Find(nPort);
        if (!port || hDC == nullptr) return -1;
            // The frame counts even when there is nothing to draw on: items go on time.
            // One snapshot per drawing thread, kept from frame to frame so that its storage is
            // reused; a frame never sees another's, as each thread draws one frame at a time.
#if defined(_WIN32)
        // Not thread_local in the DLL: with MinGW's run-time, thread-local objects that own memory
        // fault once drawing threads come and go (the stress test shows it under Wine).
        FrameSnapshot frame;
#else
        thread_local FrameSnapshot frame;
#endif
        // Has to come before frame_size(): a frame whose size cannot be found has still been taken
        // from the port, although the call then returns -1.
        port->TakeFrame(frame);
        const bool bSized = frame_size(hDC, hWnd, nWidth, nHeight);
        if (bSized) counts = draw_snapshot(frame, hDC, nWidth, nHeight);
        // The rules are shared with the port: let them go with it, not with this thread.
        frame.configRules.reset();
        frame.streamRules.reset();
        frame.textCache.reset();
        return bSized ? 0 : -1;
    });
    trace("DrawFrame", r, [&](JsonLine& l) {
        l.Num("port", nPort)
            .Bool("hdc", hDC != nullptr)
            .Bool("hwnd", hWnd != nullptr)
            .Num("frame", nFrameNumber);
        l.Num("width", nWidth).Num("height", nHeight);
        l.BeginObject("drawn").Num("rules", counts.rules).Num("objects", counts.objects);
        l.Num("texts", counts.texts).Num("event", counts.event).EndObject();
    });
    return r;
}

// Returns 0 if the port is found and -1 otherwise, without changing the port.
int FinishFrame(int nPort) {
    // Frames are counted by DrawFrame, which both draw callbacks reach; this only answers.
    const int r = guarded([&] { return Registry::Instance().Find(nPort) ? 0 : -1; });
    trace("FinishFrame", r, [&](JsonLine& l) { l.Num("port", nPort); });
    return r;
}

int SetHoldFrames(int nPort, int nKind, int nFrames) {
    const int r = guarded([&] {
        return Registry::Instance().WithPort(nPort,
                                             [&](Port& port) { return port.SetHoldFrames(nKind, nFrames); });
    });
    trace("SetHoldFrames", r,
          [&](JsonLine& l) { l.Num("port", nPort).Num("kind", nKind).Num("frames", nFrames); });
    return r;
}

// Reads a text that may carry rules, an event or both, and hands over the parts it found. A text
// that cannot be read changes nothing in the port.
int InputData(int nPort, const char* pText, int nLen, int nFrameNumber) {
    // A valid length can be 0, and its upper limit is inclusive. The trace below uses the same
    // flag, so an invalid pointer or length is not read there either.
    const bool bValid = pText != nullptr && nLen >= 0 && nLen <= kMaxDataText;
    // The length may or may not count a terminating NUL; the text ends at either.
    const size_t n = bValid ? strnlen(pText, static_cast<size_t>(nLen)) : 0;
    // Kept outside the guarded work because the trace needs hasRules after the port has been
    // updated.
    DataText data;
    size_t nRules = 0;
    const int r = guarded([&] {
        if (!bValid) return -1;
        auto port = Registry::Instance().Find(nPort);
        if (!port) return -1;
        if (!read_data_text(pText, n, data)) return -1;
        // Counted before the move below, since data.rules can no longer be relied on for its size
        // once moved from.
        nRules = data.rules.size();
        // hasRules is tested rather than the count, so a text whose rule list is empty still
        // replaces the stream rules, with an empty list. A text without rules leaves the earlier
        // ones in place.
        if (data.hasRules)
            port->SetStreamRules(std::make_shared<const std::vector<Rule>>(std::move(data.rules)));
        // Set only when the text held an event; otherwise the port's current event is not touched
        // by this call.
        if (data.event) port->SetEvent(data.event);
        return 0;
    });
    trace("InputData", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("len", nLen).Num("frame", nFrameNumber);
        if (!bValid)
            l.Null("text");
        else
            l.Text("text", std::string_view(pText, n), Encoding::Utf8);
        if (data.hasRules) l.Num("rules", static_cast<long long>(nRules));
    });
    return r;
}

// nParam is traced and otherwise unused; the stored objects depend on the kind and the records.
int InputBinaryData(int nPort, int nKind, void* pData, int nLen, int nParam) {
    const int r = guarded([&] { return input_objects(nPort, nKind, pData, nLen); });
    trace("InputBinaryData", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("kind", nKind).Num("len", nLen).Num("param", nParam);
        trace_objects(l, pData, nLen);
    });
    return r;
}

int InputKindData(int nPort, int nKind, void* pData, int nLen, int nParam) {
    const int r = guarded([&] { return input_objects(nPort, nKind, pData, nLen); });
    trace("InputKindData", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("kind", nKind).Num("len", nLen).Num("param", nParam);
        trace_objects(l, pData, nLen);
    });
    return r;
}

// Converts the caller's items to held texts and gives them to the port in one step. If an item
// throws during conversion, AddTexts is not reached and none of the batch is added.
int AddEngineText(int nPort, QltTextItem* pItems, int nCount) {
    // A null array is accepted when the count is 0. The trace walks pItems under this same flag,
    // so the two loops share one bound.
    const bool bValid = nCount >= 0 && nCount <= kMaxTextItemsPerCall && (pItems != nullptr || nCount == 0);
    const int r = guarded([&] {
        if (!bValid) return -1;
        auto port = Registry::Instance().Find(nPort);
        if (!port) return -1;
        std::vector<HeldText> texts;
        texts.reserve(nCount);
        for (int i = 0; i < nCount; ++i) {
            const QltTextItem& item = pItems[i];
            HeldText t;
            t.bytes = bounded_text(item.pText, kMaxTextBytes);
            // Lines are laid out once here and shared as a constant list, so copies of the held
            // text need not repeat the work or copy the lines.
            t.lines = std::make_shared<const std::vector<TextLine>>(LayOutTextLines(t.bytes));
            t.x = item.nX;
            t.y = item.nY;
            t.size = item.nSize;
            // Clamped before narrowing, because a plain cast would wrap: 300 becomes 255 here
            // rather than 44, and -5 becomes 0 rather than 251.
            t.r = static_cast<uint8_t>(std::clamp(item.nRed, 0, 255));
            t.g = static_cast<uint8_t>(std::clamp(item.nGreen, 0, 255));
            t.b = static_cast<uint8_t>(std::clamp(item.nBlue, 0, 255));
            texts.push_back(std::move(t));
        }
        port->AddTexts(std::move(texts));
        return 0;
    });
    trace("AddEngineText", r, [&](JsonLine& l) {
        // From here on the items are traced as the caller passed them, so a red of 300 shows as
        // 300 although 255 was stored. Items are also listed when the port was not found.
        l.Num("port", nPort).Num("count", nCount);
        if (!bValid) return;
        l.BeginArray("items");
        for (int i = 0; i < nCount; ++i) {
            const QltTextItem& item = pItems[i];
            l.BeginObject();
            if (item.pText == nullptr)
                l.Null("text");
            else
                // Read line by line as it is drawn: GBK, or UTF-8 names within it.
                l.Text("text", TextLinesAsUtf8(bounded_text(item.pText, kMaxTextBytes)), Encoding::Utf8);
            l.Num("x", item.nX).Num("y", item.nY).Num("size", item.nSize).BeginArray("rgb");
            l.Element(item.nRed).Element(item.nGreen).Element(item.nBlue).EndArray().EndObject();
        }
        l.EndArray();
    });
    return r;
}

// Decodes the caller's configuration and replaces the port's configured rules, which are kept
// apart from the stream rules set by InputData. Both reserved arguments are traced only.
int InputRuleConfig(int nPort, int nReserved, QltRuleConfig* pCfg, int nReserved2) {
    std::vector<Rule> rules;
    bool bRead = false;
    const int r = guarded([&] {
        if (pCfg == nullptr) return -1;
        auto port = Registry::Instance().Find(nPort);
        if (!port) return -1;
        if (!read_rule_config(*pCfg, rules)) return -1;
        // Marks rules as completely read. Without it the trace could list a partly filled result
        // after a failed read.
        bRead = true;
        // Copied rather than moved, since the trace below still walks the local rules.
        port->SetConfigRules(std::make_shared<const std::vector<Rule>>(rules));
        return 0;
    });
    trace("InputRuleConfig", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("reserved", nReserved).Num("reserved2", nReserved2);
        if (pCfg == nullptr) {
            l.Null("config");
            return;
        }
        // These two come straight from the caller's structure and are reported even when its rules
        // could not be read.
        l.Num("ruleCount", pCfg->nRuleCount).Num("bufferSize", pCfg->nBufferSize);
        if (!bRead) return;
        l.BeginArray("rules");
        for (const Rule& rule : rules) {
            l.BeginObject()
                .Text("name", rule.name.bytes, Encoding::Utf8)
                .Text("class", rule.className, Encoding::Utf8);
            l.Bool("enable", rule.enabled).Num("region", static_cast<long long>(rule.region.size()));
            l.Num("line", static_cast<long long>(rule.line.size()));
            l.Num("direction", static_cast<long long>(rule.direction.size()));
            l.Num("statRegions", static_cast<long long>(rule.statRegions.size())).EndObject();
        }
        l.EndArray();
    });
    return r;
}

// Reads an event record of nSize bytes and makes it the port's event. On success the read result
// is passed on as it is, without the test for presence that InputData makes.
int InputEventRecord(int nPort, int nReserved, QltEventInfo* pInfo, int nSize) {
    EventRead read;
    const int r = guarded([&] {
        auto port = Registry::Instance().Find(nPort);
        if (!port) return -1;
        read = read_event_record(pInfo, nSize);
        if (!read.ok) return -1;
        port->SetEvent(read.event);
        return 0;
    });
    trace("InputEventRecord", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("reserved", nReserved).Num("size", nSize);
        if (pInfo == nullptr) {
            l.Null("record");
            return;
        }
        // nCount is read only if the caller declared at least the bytes that come before entries;
        // a smaller record is traced without its count.
        if (nSize >= static_cast<int>(offsetof(QltEventInfo, entries))) l.Num("count", pInfo->nCount);
        if (read.event) {
            l.Text("name", read.event->name.bytes, Encoding::Ansi).Str("state", read.event->state);
            l.Num("type", read.event->alarmType).Num("objects", read.event->objectCount);
        }
    });
    return r;
}

// One entry for several commands, each with its own record size and layout. An unknown command, a
// null record, a size too small for the command or a missing port gives -1.
int ExchangeParam(int nPort, int nCommand, void* pRecord, int nSize) {
    // The inputs are copied out of the record, so the trace can still show them after the answer
    // has overwritten the first one.
    int32_t in[2] = {0, 0};
    ObjectContextAnswer answer;
    const int r = guarded([&] {
        if (pRecord == nullptr || nSize < 0) return -1;
        auto port = Registry::Instance().Find(nPort);
        if (!port) return -1;
        switch (nCommand) {
            case kCommandTrack: {
                if (nSize < 4) return -1;
                // memcpy rather than a cast, as the caller's pointer need not be aligned for an
                // int32_t.
                memcpy(in, pRecord, 4);
                return port->SetTrack(in[0]);
            }
            case kCommandObjectContext: {
                if (nSize < kObjectContextSize) return -1;
                memcpy(in, pRecord, sizeof(in));
                // A point with no object is not an error: the call returns 0, with id -1 and found
                // 0 in the record.
                answer = port->QueryObject(in[0], in[1]);
                const HeldObject& o = answer.object;
                // The order of this array is the record's layout. After the id come found at 8,
                // type at 12, flags at 16, the box at 20 to 35, kind at 36, remaining at 40 and
                // the track points at 44. Inserting an element would shift those after it.
                const int32_t out[] = {answer.found ? o.id : -1,
                                       answer.found ? 1 : 0,
                                       o.type,
                                       o.flags,
                                       o.box[0],
                                       o.box[1],
                                       o.box[2],
                                       o.box[3],
                                       o.kind,
                                       o.remaining,
                                       answer.trackPoints};
                auto* rec = static_cast<uint8_t*>(pRecord);
                // Offset 4 keeps the caller's second input; the answers start at 8.
                memcpy(rec, &out[0], 4);
                // Copies the ten values after the id, 40 bytes, to offsets 8 to 47.
                memcpy(rec + 8, &out[1], sizeof(out) - 4);
                const int32_t held = answer.heldCount;
                // The held count stands apart at offset 96. Bytes 48 to 95 and those from 100 on
                // keep what the caller had there.
                memcpy(rec + 96, &held, 4);
                return 0;
            }
            default:
                return -1;
        }
    });
    trace("ExchangeParam", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("command", nCommand).Num("size", nSize);
        // After a failure the inputs may not have been read and would show as zeros, so they are
        // left out.
        if (r < 0) return;
        if (nCommand == kCommandTrack) l.Num("value", in[0]);
        if (nCommand == kCommandObjectContext) {
            l.Num("x", in[0]).Num("y", in[1]).Num("found", answer.found ? 1 : 0);
            l.Num("id", answer.found ? answer.object.id : -1).Num("held", answer.heldCount);
        }
    });
    return r;
}

// A nonzero nOn switches the item on; the trace keeps the number as given.
int SwitchItem(int nPort, int nItem, int nOn) {
    const int r = guarded([&] {
        auto port = Registry::Instance().Find(nPort);
        return port ? port->SwitchItem(nItem, nOn != 0) : -1;
    });
    trace("SwitchItem", r, [&](JsonLine& l) { l.Num("port", nPort).Num("item", nItem).Num("on", nOn); });
    return r;
}

int SetEngineColor(int nPort, int nCommand, int nId, COLORREF color, bool bCustom, bool bFlag) {
    const int r = guarded([&] {
        auto port = Registry::Instance().Find(nPort);
        // kColorObject is the one command accepted here; others return -1 without touching the
        // port.
        if (!port || nCommand != kColorObject) return -1;
        // bCustom goes to the port with the color, while bFlag is only traced.
        return port->SetObjectColor(nId, color, bCustom);
    });
    trace("SetEngineColor", r, [&](JsonLine& l) {
        l.Num("port", nPort).Num("command", nCommand).Num("id", nId).Num("color", color);
        l.Bool("custom", bCustom).Bool("flag", bFlag);
    });
    return r;
}

}  // extern "C"
