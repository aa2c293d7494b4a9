// The data callback per block for a rule text at scale mode 1, a receipt at scale mode 0 and
// object records at scale mode 2, each read against plain work on the same bytes in the same
// process: one parse of the text by the JSON library, and a copy of the records. Built twice:
// with a null engine (the component's own share) and with our engine behind it (the whole call).
#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "component/COlvane.h"
#include "host/StillPlayer.h"
#include "olvane/PortBinding.h"
#include "win32/win32.h"

namespace {

void AppendPoints(std::string& s, int n, int nBase) {
    s += '[';
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += '[';
        s += std::to_string(nBase + 37 * i);
        s += ',';
        s += std::to_string(nBase + 53 * i);
        s += ']';
    }
    s += ']';
}

// Eight rules of the usual shape, 7.8 KB: a region, a line, a direction and four named
// counting regions each.
std::string RuleText() {
    std::string s = R"({"VideoAnalyseRule":[)";
    for (int r = 0; r < 8; ++r) {
        if (r) s += ',';
        s += R"({"Class":"CrowdDistriMap","Enable":true,"Name":"Rule )" + std::to_string(r);
        s += R"(","Config":{"DetectRegion":)";
        AppendPoints(s, 17, 100 * r);
        s += R"(,"DetectLine":)";
        AppendPoints(s, 2, 300);
        s += R"(,"Direction":)";
        AppendPoints(s, 2, 500);
        s += R"(,"Sensitivity":5,"PeopleStatRegions":[)";
        for (int g = 0; g < 4; ++g) {
            if (g) s += ',';
            s += R"({"Name":"\u533a\u57df)" + std::to_string(g) + R"(","Region":)";
            AppendPoints(s, 10, 1000 * g);
            s += '}';
        }
        s += "]}}";
    }
    return s + "]}";
}

std::string ReceiptText() {
    std::string s = R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[)";
    for (int i = 0; i < 10; ++i) {
        if (i) s += ',';
        s += R"({"Name":"Product number )" + std::to_string(i);
        s += R"( with a long name","Price":"12.50","Quantity":"3","Amount":"37.50"})";
    }
    return s + "]}}]}";
}

// One open port with the given scale mode, fed through the data callback as a data source would.
class Port {
public:
    explicit Port(int nScaleMode) {
        m_component.OpenPort(1, m_hWnd, &m_player, 0);
        m_component.SetScaleMode(1, nScaleMode);
        m_pfnData = m_component.GetDataCallback();
        m_pContext = m_component.GetPortContext(1);
    }
    ~Port() {
        m_component.ClosePort(1);
        HostDestroyWindow(m_hWnd);
    }
    void Feed(void* pData, int nType, int nLen) { m_pfnData(pData, nType, nLen, 0, nullptr, m_pContext); }

private:
    HWND m_hWnd = HostCreateWindow(704, 576);
    host::StillPlayer m_player;
    VKM::COlvane m_component;
    VKM::DataCallback m_pfnData = nullptr;
    void* m_pContext = nullptr;
};

std::unique_ptr<Json::CharReader> Reader() {
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    return std::unique_ptr<Json::CharReader>(b.newCharReader());
}

void TextCallback(benchmark::State& state, int nScaleMode, const std::string& strText) {
    Port port(nScaleMode);
    // The callback may not change the caller's text, but it is handed a writable block.
    std::string s = strText;
    for (auto _ : state) port.Feed(s.data(), 5, static_cast<int>(s.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}

void Parse(benchmark::State& state, const std::string& s) {
    auto reader = Reader();
    for (auto _ : state) {
        Json::Value v;
        benchmark::DoNotOptimize(reader->parse(s.data(), s.data() + s.size(), &v, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}

void BM_RuleTextCallback(benchmark::State& state) {
    TextCallback(state, 1, RuleText());
}
void BM_RuleTextParse(benchmark::State& state) {
    Parse(state, RuleText());
}
void BM_ReceiptCallback(benchmark::State& state) {
    TextCallback(state, 0, ReceiptText());
}
void BM_ReceiptParse(benchmark::State& state) {
    Parse(state, ReceiptText());
}
BENCHMARK(BM_RuleTextCallback);
BENCHMARK(BM_RuleTextParse);
BENCHMARK(BM_ReceiptCallback);
BENCHMARK(BM_ReceiptParse);

constexpr size_t kRecords = 64;

// 64 objects that the engine keeps (distinct ids, flags clear), with coordinates across the
// whole int16 range. The block is rescaled in place round after round, so its coordinates soon
// reach zero: the rescale's cost does not depend on the values, and the engine meets the same
// objects standing still.
std::vector<uint8_t> ObjectBlock() {
    std::vector<uint8_t> block(kRecords * 232);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 151 + 7);
    for (size_t r = 0; r < kRecords; ++r) {
        const auto id = static_cast<uint32_t>(1000 + r);
        memcpy(&block[r * 232], &id, 4);
        block[r * 232 + 6] = block[r * 232 + 7] = 0;
    }
    return block;
}

void BM_ObjectRecordsCallback(benchmark::State& state) {
    Port port(2);
    std::vector<uint8_t> block = ObjectBlock();
    for (auto _ : state) {
        port.Feed(block.data(), 6, static_cast<int>(block.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ObjectRecordsCallback);

// The same 64 objects, each moving a step every block: two blocks whose boxes and track points
// lie two units apart are fed in turn at scale mode 0, so every record moves its object and adds
// a point to its track.
void BM_ObjectRecordsMovingCallback(benchmark::State& state) {
    Port port(0);
    std::vector<uint8_t> blocks[2] = {ObjectBlock(), ObjectBlock()};
    for (size_t r = 0; r < kRecords; ++r)
        for (size_t k = 0; k < 6; ++k) {  // left, top, right, bottom, and the point's x and y
            uint8_t* p = &blocks[1][r * 232 + 12 + 2 * k];
            int16_t v = 0;
            memcpy(&v, p, 2);
            v = static_cast<int16_t>(v + 2);
            memcpy(p, &v, 2);
        }
    size_t n = 0;
    for (auto _ : state) {
        std::vector<uint8_t>& block = blocks[n++ & 1];
        port.Feed(block.data(), 6, static_cast<int>(block.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks[0].size()));
}
BENCHMARK(BM_ObjectRecordsMovingCallback);

void BM_ObjectRecordsCopy(benchmark::State& state) {
    std::vector<uint8_t> block = ObjectBlock(), copy(block.size());
    for (auto _ : state) {
        memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ObjectRecordsCopy);

}  // namespace

int main(int argc, char** argv) {
    benchtable::Collector collector;
    if (!benchtable::Run(argc, argv, collector)) return 1;
    char szRule[32];
    std::snprintf(szRule, sizeof szRule, "rule text %.1f KB", static_cast<double>(RuleText().size()) / 1000);
    const std::string strRule = szRule;
#ifdef BENCH_WITH_ENGINE
    benchtable::PrintRows(
        collector, {
                       {strRule + ", kind 5, scale mode 1, our engine behind it", "BM_RuleTextCallback",
                        "JsonCpp parse", "BM_RuleTextParse", 2.0},
                       {"receipt text, kind 5, scale mode 0, our engine behind it", "BM_ReceiptCallback",
                        "JsonCpp parse", "BM_ReceiptParse", 2.0},
                       {"64 object records, kind 6, scale mode 2, our engine behind it",
                        "BM_ObjectRecordsCallback", "memcpy", "BM_ObjectRecordsCopy", 2.0},
                       {"64 objects moving every block, kind 6, scale mode 0, our engine",
                        "BM_ObjectRecordsMovingCallback", "memcpy", "BM_ObjectRecordsCopy", 0},
                   });
#else
    benchtable::PrintRows(collector, {
                                         {strRule + ", kind 5, scale mode 1, the component's share",
                                          "BM_RuleTextCallback", "JsonCpp parse", "BM_RuleTextParse", 1.5},
                                         {"receipt text, kind 5, scale mode 0, the component's share",
                                          "BM_ReceiptCallback", "JsonCpp parse", "BM_ReceiptParse", 1.5},
                                         {"64 object records rescaled, kind 6, scale mode 2",
                                          "BM_ObjectRecordsCallback", "memcpy", "BM_ObjectRecordsCopy", 3.0},
                                     });
#endif
    return 0;
}
