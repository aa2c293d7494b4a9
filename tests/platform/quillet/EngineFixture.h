// Shared pieces of the engine's tests: a started engine with one open port, object records,
// the host canvas with pixel counting and a trace recorder.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/Canvas.h"
#include "quillet/quillet.h"
#include "win32/win32.h"

namespace qt {

constexpr int kPort = 3;
constexpr uint32_t kBackground = 0x202020;
constexpr uint32_t kRuleGreen = 0x00FF00;    // the rules' default color
constexpr uint32_t kObjectAmber = 0xFFC800;  // the objects' default color
constexpr uint32_t kEventRed = 0xFF4040;     // the events' default color

struct Obj {
    int32_t id;
    int16_t l, t, r, b;
    uint16_t type = 0;
    uint16_t flags = 0;
};

// 232-byte records: id, type, flags, then group 0 = the box.
inline std::vector<uint8_t> ObjectBlock(std::initializer_list<Obj> objs) {
    std::vector<uint8_t> block(objs.size() * 232, 0);
    uint8_t* p = block.data();
    for (const Obj& o : objs) {
        memcpy(p, &o.id, 4);
        memcpy(p + 4, &o.type, 2);
        memcpy(p + 6, &o.flags, 2);
        const int16_t box[4] = {o.l, o.t, o.r, o.b};
        memcpy(p + 12, box, sizeof(box));
        p += 232;
    }
    return block;
}

// Collects the trace lines; safe to call from several threads.
class TraceRecorder {
public:
    TraceRecorder() { QltSetTrace(&TraceRecorder::Callback, this); }
    ~TraceRecorder() { QltSetTrace(nullptr, nullptr); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Each line parsed; a line that is not one JSON object fails the test.
    std::vector<Json::Value> Parsed() {
        std::vector<Json::Value> out;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        for (const std::string& line : Lines()) {
            Json::Value v;
            std::string errors;
            EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &v, &errors)) << line;
            EXPECT_TRUE(v.isObject()) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
            out.push_back(v);
        }
        return out;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    static void Callback(const char* szLine, void* pUser) {
        auto* self = static_cast<TraceRecorder*>(pUser);
        std::lock_guard lock(self->m_mutex);
        self->m_lines.emplace_back(szLine);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The host's canvas filled with the background, with the engine's frame drawn on it and its
// pixels counted. The window may be given another size than the surface.
class EngineCanvas : public host::Canvas {
public:
    EngineCanvas(int nWidth, int nHeight, int nWindowWidth = -1, int nWindowHeight = -1)
        : host::Canvas(nWidth, nHeight, kBackground) {
        if (nWindowWidth >= 0 || nWindowHeight >= 0)
            HostResizeWindow(wnd(), nWindowWidth < 0 ? nWidth : nWindowWidth,
                             nWindowHeight < 0 ? nHeight : nWindowHeight);
    }

    void Clear() {
        for (size_t i = 0; i < surface().size(); ++i) surface().bits()[i] = kBackground;
    }
    // Clears, then draws one frame of the port.
    int Frame(int nPort = kPort, int nFrame = 1) {
        Clear();
        return DrawFrame(nPort, dc(), wnd(), nFrame);
    }
    // Pixels of that color inside [x0, x1) x [y0, y1).
    int Count(uint32_t color, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += surface().At(x, y) == color;
        return n;
    }
    int CountAll(uint32_t color) const { return Count(color, 0, 0, surface().width(), surface().height()); }
    // Pixels that are not the background.
    int Painted(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += surface().At(x, y) != kBackground;
        return n;
    }
    uint32_t At(int x, int y) const { return surface().At(x, y); }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EngineStartup(), 0);
        ASSERT_EQ(OpenEnginePort(kPort), 0);
    }
    void TearDown() override {
        CloseEnginePort(kPort);
        EngineCleanup();
    }
    static int Feed(const std::vector<uint8_t>& block, int nPort = kPort) {
        std::vector<uint8_t> copy = block;
        return InputBinaryData(nPort, 0, copy.data(), static_cast<int>(copy.size()), 0);
    }
    static int Text(const char* szText, int x, int y, int size, int r, int g, int b, int nPort = kPort) {
        QltTextItem item{szText, x, y, size, r, g, b, 0};
        return AddEngineText(nPort, &item, 1);
    }
    static int Data(const std::string& json, int nPort = kPort) {
        return InputData(nPort, json.c_str(), static_cast<int>(json.size()), 1);
    }
};

}  // namespace qt
