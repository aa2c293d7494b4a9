// InputEventInfo per call for a few alarm shapes, and the plain clear of the staging area and
// the event record (454,696 + 2,854,408 bytes) that the per-call figures are read against.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchTable.h"
#include "component/COlvane.h"
#include "engine/EngineRecords.h"
#include "feeds/EventInfoFeed.h"
#include "host/StillPlayer.h"

namespace {

constexpr int kPort = 1;
// 3,309,104 bytes, taken from the constant and the record type so that the baseline follows a
// change in either.
constexpr size_t kClearSize = VKM::kAlarmPayloadSize + sizeof(VKM::IvsEventInfo);

void BM_PlainClear(benchmark::State& state) {
    const std::unique_ptr<uint8_t, decltype(&free)> p(static_cast<uint8_t*>(malloc(kClearSize)), &free);
    for (auto _ : state) {
        memset(p.get(), 0, kClearSize);
        // Nothing reads the block, so without these two barriers the compiler could drop the
        // memset.
        benchmark::DoNotOptimize(p.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kClearSize));
}
BENCHMARK(BM_PlainClear);

// Arguments: alarm type, payload length, object count written at the type's count offset.
void BM_InputEventInfo(benchmark::State& state) {
    const int nType = static_cast<int>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(1)), 0x5A);
    const int32_t nCount = static_cast<int32_t>(state.range(2));
    // Eleven characters and the terminator fill bytes 4 to 15; without that zero the text would
    // run on into the 0x5A fill.
    memcpy(payload.data() + 4, "Bench event", 12);
    // Writes bytes 184 to 187, so a type 311 payload needs at least 188 bytes.
    if (nType == 311) memcpy(payload.data() + 184, &nCount, sizeof(nCount));

    // Declared before comp, so it is destroyed after the component that was handed its address.
    host::StillPlayer player;
    VKM::COlvane comp;
    comp.OpenPort(kPort, nullptr, &player, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            comp.InputEventInfo(kPort, nType, payload.data(), static_cast<int>(payload.size())));
    comp.ClosePort(kPort);
}
// The argument names become part of the case name, as in type:305/len:1000/count:0. The rows in
// main must repeat that text exactly, or they are skipped silently.
BENCHMARK(BM_InputEventInfo)
    ->ArgNames({"type", "len", "count"})
    ->Args({305, 1000, 0})
    ->Args({311, 12000, 15})
    ->Args({310, 64, 0});

}  // namespace

int main(int argc, char** argv) {
    benchtable::Collector collector;
    if (!benchtable::Run(argc, argv, collector)) return 1;
    // The goal of 0 prints as "-": one clear serves as the yardstick for all three rows, with no
    // limit on the ratio.
    benchtable::PrintRows(
        collector, {
                       {"InputEventInfo, type 305, 1000 bytes", "BM_InputEventInfo/type:305/len:1000/count:0",
                        "plain clear", "BM_PlainClear", 0},
                       {"InputEventInfo, type 311, 12000 bytes, 15 entries",
                        "BM_InputEventInfo/type:311/len:12000/count:15", "plain clear", "BM_PlainClear", 0},
                       {"InputEventInfo, type 310, 64 bytes", "BM_InputEventInfo/type:310/len:64/count:0",
                        "plain clear", "BM_PlainClear", 0},
                   });
    return 0;
}
