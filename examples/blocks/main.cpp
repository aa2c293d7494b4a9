// Sends one analysis data block of each kind through the data callback, each built from the byte
// layouts of docs/interface.md ("Data blocks, byte by byte") and nothing else:
//   example_blocks [frame.png]
// kind 5: a crowd rule text and a receipt text; kind 6: two object records back to back; kind 16:
// a crowd count with its density grid, read back in the notification. It then draws a frame,
// writes it when asked, and checks each block's mark where the documents place it: the boxes'
// edges on the pixels the analysis space maps to, the count labels in the receipt colour. The
// exit status is 0 when every check holds.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "olvane/Olvane.h"
#include "win32/win32.h"

namespace {

constexpr int kPort = 1;
constexpr int kWidth = 704, kHeight = 576;

class Player : public VKM::IPlayer {
public:
    int GetFrameRate(int* pn) override { return *pn = 25, 0; }
    int GetFrameNumber(int* pn) override { return *pn = 1, 0; }
    int Reserved(void*) override { return 0; }
};

// Little-endian writers into a byte block.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

constexpr size_t kRecordSize = 232;

struct Box {
    int left, top, right, bottom;  // analysis space, 8192 × 8192 over the window
};

// Kind 6: the records are 232 bytes each, back to back. Offset 0 the id, 4 the type, 6 the
// flags, 12 + 8·g the ten groups of four int16: group 0 the box, group 1 the track point.
void PutObjectRecord(std::vector<uint8_t>& b, size_t at, uint32_t id, const Box& box) {
    Put32(b, at + 0, id);
    Put16(b, at + 4, 1);  // type 1
    Put16(b, at + 6, 0);  // flags: not gone
    const int values[4] = {box.left, box.top, box.right, box.bottom};
    for (int i = 0; i < 4; ++i) Put16(b, at + 12 + 2 * i, uint16_t(int16_t(values[i])));
    // Group 1 left zero: the track follows the box's centre.
}

// Kind 16: 8 bytes not read, the total at 8, N at 10, N counts from 12, the grid's two sides at
// 12 + 2N and 14 + 2N, then the grid's cells from 16 + 2N.
std::vector<uint8_t> CrowdCounts(uint16_t total, const std::vector<uint16_t>& counts, uint16_t dim1,
                                 uint16_t dim2) {
    const size_t n = counts.size();
    std::vector<uint8_t> b(16 + 2 * n + size_t(dim1) * dim2, 0);
    Put16(b, 8, total);
    Put16(b, 10, uint16_t(n));
    for (size_t i = 0; i < n; ++i) Put16(b, 12 + 2 * i, counts[i]);
    Put16(b, 12 + 2 * n, dim1);
    Put16(b, 14 + 2 * n, dim2);
    for (size_t c = 0; c < size_t(dim1) * dim2; ++c) b[16 + 2 * n + c] = uint8_t(c + 1);
    return b;
}

struct Heard {
    int calls = 0;
    bool startOfBlock = false;
    int dim1 = 0, dim2 = 0;
    std::string grid;
    const void* block = nullptr;
};

// The notification: pInfo is a CrowdMapInfo for the call's duration; its pData is byte 0 of the
// kind-16 block, so the grid is found past the region counts.
void OnCrowdMap(void* pInfo, int /*nParam*/, void* pUser) {
    auto* heard = static_cast<Heard*>(pUser);
    const auto* info = static_cast<const VKM::CrowdMapInfo*>(pInfo);
    ++heard->calls;
    heard->dim1 = info->nGridDim1;
    heard->dim2 = info->nGridDim2;
    const auto* p = static_cast<const uint8_t*>(info->pData);
    heard->startOfBlock = p == heard->block;
    const size_t n = Get16(p + 10);
    for (int c = 0; c < info->nGridDim1 * info->nGridDim2; ++c)
        heard->grid +=
            std::to_string(p[16 + 2 * n + c]) + (c + 1 < info->nGridDim1 * info->nGridDim2 ? " " : "");
}

// Kind 5 is a text: the bytes with their NUL, nLen counting it.
void SendText(VKM::DataCallback data, VKM::PortBinding* binding, const std::string& text) {
    std::vector<char> block(text.begin(), text.end());
    block.push_back('\0');
    data(block.data(), 5, int(block.size()), 0, nullptr, binding);
}

// How many pixels of [x0, x1) × [y0, y1) differ from the background (Changed) or hold the colour
// (Coloured).
int Changed(const std::vector<uint32_t>& before, const uint32_t* after, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (before[size_t(y) * kWidth + x] & 0xFFFFFF) != (after[size_t(y) * kWidth + x] & 0xFFFFFF);
    return n;
}
int Coloured(const uint32_t* pixels, COLORREF clr, int x0, int y0, int x1, int y1) {
    // A 32-bit DIB pixel is blue in its lowest byte, a COLORREF red in its lowest.
    const uint32_t want = uint32_t(GetRValue(clr)) << 16 | uint32_t(GetGValue(clr)) << 8 | GetBValue(clr);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (pixels[size_t(y) * kWidth + x] & 0xFFFFFF) == want;
    return n;
}

// The analysis space onto the window: v × size / 8192, truncated.
int PixelX(int x) {
    return x * kWidth / 8192;
}
int PixelY(int y) {
    return y * kHeight / 8192;
}

// A box shows as its four edges, each found within a pixel of where the mapping puts it at the
// middle of that edge, and nothing inside it.
bool BoxDrawn(const std::vector<uint32_t>& before, const uint32_t* after, const Box& box) {
    const int l = PixelX(box.left), r = PixelX(box.right), t = PixelY(box.top), b = PixelY(box.bottom);
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    const bool edges = Changed(before, after, l - 1, cy, l + 2, cy + 1) > 0 &&
                       Changed(before, after, r - 1, cy, r + 2, cy + 1) > 0 &&
                       Changed(before, after, cx, t - 1, cx + 1, t + 2) > 0 &&
                       Changed(before, after, cx, b - 1, cx + 1, b + 2) > 0;
    const int inside = Changed(before, after, l + 4, t + 4, r - 3, b - 3);
    std::printf("box from (%d, %d) to (%d, %d): edges at x %d and %d, y %d and %d %s, %d pixels inside\n",
                box.left, box.top, box.right, box.bottom, l, r, t, b, edges ? "drawn" : "missing", inside);
    return edges && inside == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Player player;
    HWND hWnd = HostCreateWindow(kWidth, kHeight);
    HDC hDC = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (!hWnd || !hDC || !hBitmap) {
        std::fprintf(stderr, "example_blocks: no window or surface\n");
        return 1;
    }
    HGDIOBJ hOld = SelectObject(hDC, hBitmap);
    auto* pixels = static_cast<uint32_t*>(pBits);
    std::fill(pixels, pixels + size_t(kWidth) * kHeight, 0x00304050u);
    const std::vector<uint32_t> background(pixels, pixels + size_t(kWidth) * kHeight);

    bool ok = true;
    {
        VKM::COlvaneInstance factory;
        VKM::IOlvaneComponent* comp = factory.CreateOlvaneInstance();
        if (!comp || comp->OpenPort(kPort, hWnd, &player, 0) != 0) return 1;
        VKM::PortBinding* binding = comp->GetPortContext(kPort);
        VKM::DataCallback data = comp->GetDataCallback();
        // The crowd labels and the receipt take the port's receipt colour.
        const COLORREF clrLabels = RGB(255, 0, 255);
        comp->SetPosReceiptColor(kPort, clrLabels);
        Heard heard;
        comp->SetNotifyCallback(kPort, &OnCrowdMap, 0, &heard);
        comp->EnableNotify(kPort, true);

        // Kind 5, the crowd rule: two regions, each a triangle whose first point is its label's
        // anchor (analysis space).
        struct Region {
            const char* name;
            int x, y;
        };
        const Region regions[2] = {{"A", 800, 3200}, {"B", 4000, 2400}};
        std::string rule =
            R"({"VideoAnalyseRule": [{"Name": "Hall", "Class": "CrowdDistriMap", "Config": {"PeopleStatRegions": [)";
        for (const Region& r : regions) {
            const auto point = [](int x, int y) {
                return "[" + std::to_string(x) + ", " + std::to_string(y) + "]";
            };
            rule += std::string(&r == regions ? "" : ", ") + R"({"Name": ")" + r.name + R"(", "Region": [)" +
                    point(r.x, r.y) + ", " + point(r.x + 1600, r.y) + ", " + point(r.x + 1600, r.y + 1200) +
                    "]}";
        }
        rule += "]}}]}";
        SendText(data, binding, rule);
        // Kind 5, a receipt: the event's first element, with its item list.
        SendText(data, binding,
                 R"({"Event": [{"Action": "Pluse", "Code": "POSExchange", "Data": {"ItemList": [)"
                 R"({"Name": "Tea", "Price": "3.50", "Quantity": 2, "Amount": "7.00"}]}}]})");
        // Kind 6, two objects in one block: boxes in the lower half of the analysis space.
        const Box boxes[2] = {{5000, 5000, 7000, 7600}, {1000, 5200, 3000, 7000}};
        std::vector<uint8_t> objects(2 * kRecordSize, 0);
        PutObjectRecord(objects, 0, 42, boxes[0]);
        PutObjectRecord(objects, kRecordSize, 43, boxes[1]);
        data(objects.data(), 6, int(objects.size()), 0, nullptr, binding);
        // Kind 16: total 7, regions 3 and 4, a 2 × 2 grid (24 bytes).
        std::vector<uint8_t> counts = CrowdCounts(7, {3, 4}, 2, 2);
        heard.block = counts.data();
        data(counts.data(), 16, int(counts.size()), 0, nullptr, binding);

        std::printf("kind 16: %zu bytes, notification %s, grid %d x %d (%s), pData %s\n", counts.size(),
                    heard.calls == 1 ? "heard once" : "not heard", heard.dim1, heard.dim2, heard.grid.c_str(),
                    heard.startOfBlock ? "is byte 0 of the block" : "is elsewhere");
        ok = ok && heard.calls == 1 && heard.startOfBlock && heard.dim1 == 2 && heard.dim2 == 2 &&
             heard.grid == "1 2 3 4";
        std::printf("GetDataKind: %d, GetNotifyState: %s\n", comp->GetDataKind(kPort),
                    comp->GetNotifyState(kPort) ? "true" : "false");
        ok = ok && comp->GetDataKind(kPort) == 6 && comp->GetNotifyState(kPort);

        comp->GetDrawCallback()(kPort, hDC, comp);
        for (const Box& box : boxes) ok = BoxDrawn(background, pixels, box) && ok;
        // The texts in the text space (1024 × 1024 over the window), 36 units high: the total
        // at (10, 10), a region's label at its anchor's (x / 8 + 5, y / 8 + 25), the receipt at
        // (15, 40), moved down by the engine to just under the total.
        struct Mark {
            std::string what;
            int x0, y0, x1, y1;  // text space
        };
        std::vector<Mark> marks = {{"the crowd total", 10, 10, 200, 46}, {"the receipt", 15, 40, 600, 200}};
        for (const Region& r : regions) {
            const int x = r.x / 8 + 5, y = r.y / 8 + 25;
            marks.push_back({std::string("region ") + r.name + "'s count label", x, y, x + 200, y + 36});
        }
        for (const Mark& m : marks) {
            const int n = Coloured(pixels, clrLabels, m.x0 * kWidth / 1024, m.y0 * kHeight / 1024,
                                   m.x1 * kWidth / 1024, m.y1 * kHeight / 1024);
            std::printf("%-24s %6d pixels in the receipt colour\n", m.what.c_str(), n);
            ok = ok && n > 0;
        }
        comp->ClosePort(kPort);
    }
    if (argc > 1) {
        const bool written = HostWriteDCPng(hDC, argv[1]);
        std::printf(written ? "wrote %s\n" : "cannot write %s\n", argv[1]);
        ok = ok && written;
    }
    SelectObject(hDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hDC);
    HostDestroyWindow(hWnd);
    std::printf("%s\n", ok ? "every block arrived" : "a block left no mark");
    return ok ? 0 : 1;
}
