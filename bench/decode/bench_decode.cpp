// The data callback per block for a rule text at scale mode 1, a receipt at scale mode 0 and
// object records at scale mode 2, each read against plain work on the same bytes: the JSON
// library's parse and compact write (once and with the second parse a two-tree rewrite would
// make), and a copy of the records.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decode/DataCallback.h"
#include "painter/IvsPaint.h"
#include "support/FakePlayer.h"

namespace {

std::string Points(int n, int nBase) {
    std::string s = "[";
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string("[") + std::to_string(nBase + 37 * i) + "," +
             std::to_string(nBase + 53 * i) + "]";
    return s + "]";
}

// Four rules of the usual shape: a region, a line, a direction and four named counting regions.
std::string RuleText() {
    std::string s = R"({"VideoAnalyseRule":[)";
    for (int r = 0; r < 4; ++r) {
        s += (r ? "," : "") + std::string(R"({"Class":"CrowdDistriMap","Enable":true,"Name":"Rule )") +
             std::to_string(r) + R"(","Config":{"DetectRegion":)" + Points(8, 100 * r) + R"(,"DetectLine":)" +
             Points(2, 300) + R"(,"Direction":)" + Points(2, 500) +
             R"(,"Sensitivity":5,"PeopleStatRegions":[)";
        for (int g = 0; g < 4; ++g)
            s += (g ? "," : "") + std::string(R"({"Name":"\u533a\u57df)") + std::to_string(g) +
                 R"(","Region":)" + Points(6, 1000 * g) + "}";
        s += "]}}";
    }
    return s + "]}";
}

std::string ReceiptText() {
    std::string s = R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[)";
    for (int i = 0; i < 10; ++i)
        s += (i ? "," : "") + std::string(R"({"Name":"Product number )") + std::to_string(i) +
             R"( with a long name","Price":"12.50","Quantity":"3","Amount":"37.50"})";
    return s + "]}}]}";
}

struct Port {
    rec::FakePlayer player;
    VKM::CIvsPaint paint{1};
    Port(int nScaleMode) {
        paint.Open(nullptr, 1, &player, 0);
        paint.SetScaleMode(nScaleMode);
    }
};

std::unique_ptr<Json::CharReader> Reader() {
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    return std::unique_ptr<Json::CharReader>(b.newCharReader());
}

std::string Write(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    std::ostringstream out;
    std::unique_ptr<Json::StreamWriter>(b.newStreamWriter())->write(v, &out);
    return out.str();
}

void BM_RuleTextCallback(benchmark::State& state) {
    Port port(1);
    std::string s = RuleText();
    for (auto _ : state)
        VKM::Callbacks::DataCallback(s.data(), 5, static_cast<int>(s.size()), 0, nullptr,
                                     port.paint.GetContext());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_RuleTextCallback);

void BM_RuleTextParseWrite(benchmark::State& state) {
    const std::string s = RuleText();
    auto reader = Reader();
    for (auto _ : state) {
        Json::Value v;
        reader->parse(s.data(), s.data() + s.size(), &v, nullptr);
        benchmark::DoNotOptimize(Write(v));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_RuleTextParseWrite);

void BM_RuleTextTwoParsesWrite(benchmark::State& state) {
    const std::string s = RuleText();
    auto reader = Reader();
    for (auto _ : state) {
        Json::Value v, w;
        reader->parse(s.data(), s.data() + s.size(), &v, nullptr);
        reader->parse(s.data(), s.data() + s.size(), &w, nullptr);
        benchmark::DoNotOptimize(Write(w));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_RuleTextTwoParsesWrite);

void BM_ReceiptCallback(benchmark::State& state) {
    Port port(0);
    std::string s = ReceiptText();
    for (auto _ : state)
        VKM::Callbacks::DataCallback(s.data(), 5, static_cast<int>(s.size()), 0, nullptr,
                                     port.paint.GetContext());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_ReceiptCallback);

void BM_ReceiptParse(benchmark::State& state) {
    const std::string s = ReceiptText();
    auto reader = Reader();
    for (auto _ : state) {
        Json::Value v;
        benchmark::DoNotOptimize(reader->parse(s.data(), s.data() + s.size(), &v, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_ReceiptParse);

constexpr size_t kRecords = 64;

void BM_ObjectRecordsCallback(benchmark::State& state) {
    Port port(2);
    std::vector<uint8_t> block(kRecords * 232, 0x11);
    for (auto _ : state) {
        VKM::Callbacks::DataCallback(block.data(), 6, static_cast<int>(block.size()), 0, nullptr,
                                     port.paint.GetContext());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ObjectRecordsCallback);

void BM_ObjectRecordsCopy(benchmark::State& state) {
    std::vector<uint8_t> block(kRecords * 232, 0x11), copy(block.size());
    for (auto _ : state) {
        memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ObjectRecordsCopy);

}  // namespace

BENCHMARK_MAIN();
