// Soak: P ports, each with its client's changing overlays and settings, its data blocks (garbage
// included) and frames through both draw callbacks, for N frames in all. Every 10,000 frames it
// prints resident memory, the heap in use and the live GDI objects, each measured with the ports'
// overlays emptied. It fails (exit status 1) when the heap or resident memory grows past a small
// bound over the second half of the run (the first fills the layer's caches), when live pens,
// fonts, bitmaps or pictures grow while the ports run, or when any is left once they are closed.
//   olvane_soak [--frames N] [--ports P] [--seed S] [--every K] [--heap-kb KB] [--rss-kb KB]
#ifdef _WIN32
#include <windows.h>
// (after windows.h, which it needs)
#include <psapi.h>
#else
#include <malloc.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/StillPlayer.h"
#include "host/Surface.h"
#include "olvane/Olvane.h"
#include "support/GdiKinds.h"
#include "support/Workload.h"
#include "win32/drawlog.h"
#include "win32/win32.h"

namespace {

struct Options {
    long long nFrames = 100000;
    int nPorts = 4;
    unsigned long long nSeed = 1;
    long long nEvery = 10000;
    long long nHeapKb = 2048;  // growth allowed over the second half of the run
    long long nRssKb = 32768;
};

bool ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        char* end = nullptr;
        const long long v = std::strtoll(argv[i + 1], &end, 10);
        if (*end || v < 0) return false;
        if (name == "--frames")
            o.nFrames = v;
        else if (name == "--ports" && v >= 1 && v <= 64)
            o.nPorts = int(v);
        else if (name == "--seed")
            o.nSeed = static_cast<unsigned long long>(v);
        else if (name == "--every" && v >= 1)
            o.nEvery = v;
        else if (name == "--heap-kb")
            o.nHeapKb = v;
        else if (name == "--rss-kb")
            o.nRssKb = v;
        else
            return false;
    }
    return argc % 2 == 1;
}

#ifdef _WIN32
// The working set, from the process's own memory counters.
long long RssKb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long long>(counters.WorkingSetSize) / 1024;
}

// The blocks in use on every heap of the process, walked through the heap calls: what malloc and
// new hand out lives there.
long long HeapKb() {
    HANDLE heaps[64];
    const DWORD nHeaps = GetProcessHeaps(64, heaps);
    unsigned long long nBytes = 0;
    for (DWORD i = 0; i < nHeaps && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) nBytes += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return static_cast<long long>(nBytes / 1024);
}
#else
long long RssKb() {
    long long nPages = 0, nResident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &nPages, &nResident) != 2) nResident = 0;
        std::fclose(f);
    }
    return nResident * sysconf(_SC_PAGESIZE) / 1024;
}

long long HeapKb() {
    return static_cast<long long>(mallinfo2().uordblks) / 1024;
}
#endif

struct Port {
    int nPort = 0;
    HWND hWnd = nullptr;
    host::StillPlayer player;
    std::unique_ptr<host::Surface> surface;
    rec::Workload work;
    Port(int n, unsigned long long nSeed, std::vector<std::string> icons)
        : nPort(n), work(nSeed, std::move(icons)) {}
};

void Quiesce(VKM::IOlvaneComponent* pComp, Port& p) {
    const VKM::TextInfo none;
    const std::vector<VKM::LineInfo> lines;
    const std::vector<VKM::PolylineInfo> polylines;
    const std::vector<std::string> paths;
    const std::vector<VKM::ImageInfo> icons;
    pComp->SetTextOverlay(p.nPort, &none);
    pComp->SetCircleOverlay(p.nPort, &none);
    pComp->SetLineOverlay(p.nPort, &lines);
    pComp->SetPolylineOverlay(p.nPort, &polylines, false);
    pComp->SetImageOverlay(p.nPort, &paths);
    pComp->UpdateImageOverlay(p.nPort, &icons);
    pComp->SetRuleConfig(p.nPort, R"({"VideoAnalyseRule":[]})", 0);
    pComp->GetDrawCallback()(p.nPort, p.surface->dc(), pComp);
}

// One life of the component: ports opened, nFrames frames of traffic, every port closed and the
// component destroyed. False when it failed (memory grew past the bounds, live objects grew).
bool Play(const Options& o, long long nFrames) {
    bool bFailed = false;
    VKM::COlvaneInstance factory;
    VKM::IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
    if (!pComp) return false;
    std::vector<std::unique_ptr<Port>> ports;
    for (int i = 0; i < o.nPorts; ++i) {
        auto p = std::make_unique<Port>(i + 1, o.nSeed * 1000 + static_cast<unsigned long long>(i),
                                        rec::SampleIcons(OLVANE_SAMPLES_DIR));
        p->hWnd = HostCreateWindow(p->work.Between(200, 720), p->work.Between(150, 576));
        p->surface = std::make_unique<host::Surface>(p->work.Between(160, 720), p->work.Between(120, 576));
        pComp->OpenPort(p->nPort, p->hWnd, &p->player, 0);
        ports.push_back(std::move(p));
    }
    struct Report {
        long long nFrame, nHeap, nRss;
    };
    std::vector<Report> reports;
    std::vector<int> liveFirst;
    for (long long nFrame = 1; nFrame <= nFrames; ++nFrame) {
        Port& p = *ports[static_cast<size_t>(nFrame % o.nPorts)];
        // About one client operation and one data block in every few frames, as a live view.
        if (p.work.Below(3) == 0) p.work.ClientStep(pComp, p.nPort, p.hWnd);
        if (p.work.Below(2) == 0) p.work.DataStep(pComp->GetDataCallback(), pComp->GetPortContext(p.nPort));
        ++p.player.m_nFrameNumber;
        if (p.work.Below(2))
            pComp->GetDrawCallback()(p.nPort, p.surface->dc(), pComp);
        else
            pComp->GetDrawCallbackEx()(p.nPort, p.work.Between(0, 2), p.surface->dc(), pComp);
        if (nFrame % o.nEvery != 0) continue;

        // Measured with every port's overlays emptied, so that what is left is what the
        // component, the engine and the layer keep between frames, not what the client gave.
        for (auto& q : ports) Quiesce(pComp, *q);

        const long long nHeap = HeapKb(), nRss = RssKb();
        const std::vector<int> live = rec::LiveGdiCounts();
        std::printf(
            "soak: %lld frames, rss %lld KB, heap %lld KB, live pens %d fonts %d bitmaps %d pictures "
            "%d\n",
            nFrame, nRss, nHeap, live[0], live[1], live[2], live[3]);
        std::fflush(stdout);
        reports.push_back({nFrame, nHeap, nRss});
        if (liveFirst.empty()) liveFirst = live;
        // Between frames nothing of a frame's is alive; only the surfaces and cached pictures.
        for (size_t k = 0; k < live.size(); ++k)
            if (live[k] > liveFirst[k]) {
                std::printf("soak: FAILED: live %s grew from %d to %d\n", rec::GdiKindName(rec::kGdiKinds[k]),
                            liveFirst[k], live[k]);
                bFailed = true;
            }
        if (bFailed) break;
    }
    // The layer's caches (realised fonts, glyphs, decoded pictures) fill during the first half;
    // growth is judged over the second half, from the report nearest its start to the last.
    if (!bFailed && reports.size() >= 2) {
        const Report& last = reports.back();
        const Report* mid = &reports.front();
        for (const Report& r : reports)
            if (r.nFrame <= last.nFrame / 2) mid = &r;
        const long long nFrames = last.nFrame - mid->nFrame;
        const double dPer10k = nFrames > 0 ? 10000.0 / double(nFrames) : 0;
        std::printf(
            "soak: over frames %lld to %lld: heap %+lld KB (%+.1f KB per 10,000 frames), rss %+lld KB\n",
            mid->nFrame, last.nFrame, last.nHeap - mid->nHeap, double(last.nHeap - mid->nHeap) * dPer10k,
            last.nRss - mid->nRss);
        if (last.nHeap - mid->nHeap > o.nHeapKb || last.nRss - mid->nRss > o.nRssKb) {
            std::printf("soak: FAILED: memory grew past the bound (heap %lld KB, resident %lld KB)\n",
                        o.nHeapKb, o.nRssKb);
            bFailed = true;
        }
    }
    for (auto& p : ports) {
        pComp->ClosePort(p->nPort);
        p->surface.reset();
        HostDestroyWindow(p->hWnd);
    }
    return !bFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ReadOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: olvane_soak [--frames N] [--ports P] [--seed S] [--every K] [--heap-kb KB] "
                     "[--rss-kb KB]\n");
        return 2;
    }
    std::printf("soak: %lld frames over %d ports, seed %llu\n", o.nFrames, o.nPorts, o.nSeed);
    const std::vector<int> liveBefore = rec::LiveGdiCounts();
    bool bFailed = !Play(o, o.nFrames);
#ifdef _WIN32
    // What a component's life leaves in its own heap blocks: what it keeps for the process (the
    // engine's registry, the picture cache) is made during the first life, so a second life of
    // the same traffic leaves no more behind.
    const int nAfterFirst = rec::LiveComponentAllocations();
    bFailed = !Play(o, std::min<long long>(o.nFrames, 10000)) || bFailed;
    const int nAfterSecond = rec::LiveComponentAllocations();
    std::printf("soak: heap blocks of the component's modules left after a life: %d, after a second: %d\n",
                nAfterFirst, nAfterSecond);
    if (nAfterSecond > nAfterFirst) {
        std::printf("soak: FAILED: a second life of the component left %d more heap blocks\n",
                    nAfterSecond - nAfterFirst);
        bFailed = true;
    }
#endif
    // The layer's picture cache keeps the decoded icons' bitmaps (and on Windows, where a live
    // picture is one decoded, the pictures): every other kind is back where it started, and
    // those are too once the cached ones are counted out.
    const std::vector<int> liveAfter = rec::LiveGdiCounts();
    for (size_t k = 0; k < liveAfter.size(); ++k) {
        const bool bKept =
            rec::kGdiKinds[k] == GdiCreateKind::Bitmap || rec::kGdiKinds[k] == GdiCreateKind::Picture;
        const int nAllowed = liveBefore[k] + (bKept ? 64 : 0);
        if (liveAfter[k] > nAllowed) {
            std::printf("soak: FAILED: %d %s left after every port closed\n", liveAfter[k] - liveBefore[k],
                        rec::GdiKindName(rec::kGdiKinds[k]));
            bFailed = true;
        }
    }
    std::printf("soak: %s\n", bFailed ? "FAILED" : "passed");
    return bFailed ? 1 : 0;
}
