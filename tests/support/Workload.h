// A client's traffic for one port, drawn from a seeded generator: interface operations (overlays,
// settings, feeds, window moves), analysis data blocks of every kind (well-formed and garbage), and
// frames through both draw callbacks. The stress test, the soak program and the fuzz targets share
// it, so what one of them finds the others replay from the same seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "olvane/IOlvaneComponent.h"
#include "olvane/PortBinding.h"
#include "win32/window.h"

namespace rec {

// The sample icons a client's traffic picks from (under strSamplesDir/icons), one of them a file
// that is not there.
inline std::vector<std::string> SampleIcons(const std::string& strSamplesDir) {
    const std::string dir = strSamplesDir + "/icons/";
    return {dir + "alarm.png", dir + "person.png", dir + "vehicle-alt.png", dir + "missing.png"};
}

// The random choices all come from one generator, so the traffic depends on the seed, the icon
// list and the order of calls. Adding or removing a draw shifts what follows it for an existing
// seed. There is no lock, so threads need a Workload of their own.
class Workload {
public:
    // Icons are picked from iconPaths (they may name missing files too).
    explicit Workload(uint64_t nSeed, std::vector<std::string> iconPaths = {})
        : m_rng(nSeed), m_icons(std::move(iconPaths)) {}

    // Gives 0 to n - 1. n must be positive: zero would divide by zero.
    int Below(int n) { return static_cast<int>(m_rng() % static_cast<uint64_t>(n)); }
    // Both ends are included: Between(-1, 9) is -1 + Below(11), so -1 to 9.
    int Between(int nLow, int nHigh) { return nLow + Below(nHigh - nLow + 1); }

    // One interface operation on the port, as a client thread makes them.
    void ClientStep(VKM::IOlvaneComponent* pComp, int nPort, HWND hWnd) {
        // The sixteen steps are equally likely. Without a window the last two do nothing and draw
        // no sizes or offsets, so the same seed then gives different traffic than with a window.
        switch (Below(16)) {
            case 0:
                // On three times in four, so overlays are mostly visible while switching off still
                // occurs.
                pComp->EnableTextOverlay(nPort, Below(4) != 0);
                break;
            case 1: {
                const VKM::TextInfo text = Text();
                pComp->SetTextOverlay(nPort, &text);
                break;
            }
            case 2: {
                // Zero to three lines; an empty list is passed as well, by pointer to a local that
                // lives until the calls below return.
                std::vector<VKM::LineInfo> lines(static_cast<size_t>(Below(4)));
                for (auto& l : lines) {
                    l.clrLine = Colour();
                    // Includes -1 and 0, widths no ordinary line has.
                    l.nLineWidth = Between(-1, 9);
                    l.nOrder = Between(-3, 3);
                    // Down to no points or a single one, too few to make a segment.
                    l.vecPoints = Points(Between(0, 6));
                    l.strText = Label();
                }
                pComp->SetLineOverlay(nPort, &lines);
                pComp->EnableLineOverlay(nPort, Below(4) != 0);
                break;
            }
            case 3: {
                std::vector<VKM::PolylineInfo> lines(static_cast<size_t>(Below(4)));
                for (auto& l : lines) {
                    l.clrLine = Colour();
                    l.nLineWidth = Between(0, 5);
                    l.nOrder = Between(-3, 3);
                    l.vecPoints = Points(Between(0, 8));
                }
                pComp->SetPolylineOverlay(nPort, &lines, Below(2) != 0);
                pComp->EnablePolylineOverlay(nPort, Below(4) != 0);
                break;
            }
            case 4: {
                const VKM::TextInfo text = Text();
                pComp->SetCircleOverlay(nPort, &text);
                pComp->EnableCircleOverlay(nPort, Below(4) != 0);
                break;
            }
            case 5: {
                std::vector<std::string> paths;
                // Up to seven paths, repeats possible. Testing for an empty icon list ends the
                // loop at once and keeps Below from being called with 0.
                for (int i = Below(8); i > 0 && !m_icons.empty(); --i)
                    paths.push_back(m_icons[static_cast<size_t>(Below(static_cast<int>(m_icons.size())))]);
                pComp->SetImageOverlay(nPort, &paths);
                pComp->EnableImageOverlay(nPort, Below(4) != 0);
                break;
            }
            case 6: {
                std::vector<VKM::ImageInfo> icons(static_cast<size_t>(Below(5)));
                for (auto& i : icons) {
                    // Positions run below zero and past a 704 x 576 window, so icons can fall
                    // partly or wholly outside the picture.
                    i.nX = Between(-50, 800);
                    i.nY = Between(-50, 600);
                    i.nImageType = Between(-1, 4);
                    i.bAltImage = Below(2) != 0;
                    i.nOrder = Between(-2, 2);
                    i.bShow = Below(4) != 0;
                }
                pComp->UpdateImageOverlay(nPort, &icons);
                break;
            }
            case 7:
                pComp->SetScaleMode(nPort, Between(-1, 3));
                break;
            case 8:
                pComp->SetDefaultVideoSize(nPort, Between(-10, 2000), Between(-10, 2000));
                break;
            case 9: {
                const std::string config = RuleText();
                pComp->SetRuleConfig(nPort, config.c_str(), Below(2));
                break;
            }
            case 10: {
                // From 0 to 2999 bytes, so an empty block occurs, passed with length 0.
                const std::vector<uint8_t> bytes = Bytes(Below(3000));
                pComp->InputEventInfo(nPort, Between(300, 600), bytes.data(), static_cast<int>(bytes.size()));
                break;
            }
            case 11:
                pComp->SetDisplayGroup(nPort, Between(-1, 20), Below(2));
                pComp->SetObjectColor(nPort, Between(0, 50), Between(-1, 10), Below(2));
                pComp->SetElementColor(nPort, Between(0, 50), Between(-1, 10), Below(2), Between(-1, 4));
                break;
            case 12:
                pComp->QueryObjectContext(nPort, Between(-1, 50), Between(-1, 50));
                pComp->QueryObjectContextEx(nPort, Between(-1, 50), Between(-1, 50));
                pComp->GetDataKind(nPort);
                break;
            case 13:
                pComp->SetPosReceiptColor(nPort, Colour());
                pComp->EnableNotify(nPort, Below(2) != 0);
                pComp->GetNotifyState(nPort);
                break;
            case 14:
                // Either side may become 0, which gives the drawing code an empty client area.
                if (hWnd) HostResizeWindow(hWnd, Between(0, 900), Between(0, 700));
                break;
            default:
                if (hWnd) HostMoveWindow(hWnd, Between(-100, 100), Between(-100, 100));
                break;
        }
    }

    // One analysis data block, as the port's data source hands them over.
    void DataStep(VKM::DataCallback pfnData, VKM::PortBinding* pBinding) {
        std::vector<uint8_t> block;
        // Kind 5 is kept by the two text cases below; the others choose their own.
        int nKind = 5;
        switch (Below(6)) {
            case 0: {
                const std::string text = RuleText();
                block.assign(text.begin(), text.end());
                break;
            }
            case 1: {
                const std::string text = ReceiptText();
                block.assign(text.begin(), text.end());
                break;
            }
            case 2: {
                nKind = Below(2) ? 6 : 7;
                block = ObjectRecords(Between(0, 6));
                break;
            }
            case 3:
                nKind = 16;
                block = Bytes(Between(0, 400));
                break;
            // Takes draws 4 and 5, so a third of the blocks are garbage. The kind can still be a
            // real one, with content that does not fit it.
            default:  // garbage of any kind
                nKind = Between(-2, 20);
                block = Bytes(Below(1200));
                break;
        }
        // The extra zero also ends the text blocks like a C string and keeps the vector non-empty,
        // so data() has storage behind it even when the length is 0.
        block.push_back(0);  // the buffer is one byte longer than the length given
        // Seven times in eight the true length, otherwise a value from -5 up to it, never more
        // than the block holds. For 400 bytes the vector has 401, so the length is 400 or drawn
        // from -5 to 400.
        const int nLen =
            Below(8) ? static_cast<int>(block.size()) - 1 : Between(-5, static_cast<int>(block.size()) - 1);
        pfnData(block.data(), nKind, nLen, Between(0, 3), nullptr, pBinding);
    }

    // The object records of a kind 6 or 7 block, 232 bytes each, with plausible leading fields.
    std::vector<uint8_t> ObjectRecords(int n) {
        // Starts as random bytes; the loop then overwrites the first 32 bytes of each record,
        // leaving 200 random.
        std::vector<uint8_t> bytes = Bytes(232 * n);
        for (int i = 0; i < n; ++i) {
            // 232 is a multiple of 4, so each record starts aligned for int32_t.
            int32_t* p = reinterpret_cast<int32_t*>(bytes.data() + 232 * i);
            p[0] = Between(0, 40);  // id
            p[1] = Between(0, 3);   // type
            for (int k = 2; k < 8; ++k) p[k] = Between(-100, 8300);
        }
        return bytes;
    }

    std::vector<uint8_t> Bytes(int n) {
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        for (auto& b : bytes) b = static_cast<uint8_t>(m_rng());
        return bytes;
    }

private:
    // Keeps the low 24 bits, so the top byte of the COLORREF is 0.
    COLORREF Colour() { return static_cast<COLORREF>(m_rng() & 0xFFFFFF); }

    WSTRING Label() {
        static const WCHAR* const kLabels[] = {W32_WIDE(""),
                                               W32_WIDE("Gate 3"),
                                               W32_WIDE("\u5165\u53e3"),
                                               W32_WIDE("A"),
                                               W32_WIDE("Camera 2 \u4eba\u6570"),
                                               W32_WIDE("\xD800 lone half")};
        // The 6 must match the number of labels. They include an empty one, non-Latin text and an
        // unpaired UTF-16 surrogate, which has no valid conversion to UTF-8.
        return kLabels[Below(6)];
    }

    VKM::TextInfo Text() {
        VKM::TextInfo t;
        t.nX = Between(-100, 900);
        t.nY = Between(-100, 700);
        // A handful of sizes, as a client uses, large ones among them: the layer's font cache
        // then settles instead of realising a new font for nearly every label.
        static const int kSizes[] = {-1, 0, 8, 12, 20, 36, 150, 700};
        // The 8 must match the number of entries in kSizes.
        t.nFontSize = kSizes[Below(8)];
        t.strText = Label();
        t.clrText = Colour();
        t.bMarker = Below(2) != 0;
        t.bShow = Below(5) != 0;
        return t;
    }

    std::vector<POINT> Points(int n) {
        std::vector<POINT> points(static_cast<size_t>(n));
        // Braces evaluate left to right, so x is drawn before y.
        for (auto& p : points) p = POINT{Between(-200, 1000), Between(-200, 800)};
        return points;
    }

    std::string Point() {
        return "[" + std::to_string(Between(-500, 8700)) + "," + std::to_string(Between(-500, 8700)) + "]";
    }

    std::string RuleText() {
        static const char* const kClasses[] = {"CrossLineDetection", "CrossRegionDetection", "CrowdDistriMap",
                                               "NumberStat"};
        std::string text = R"({"VideoAnalyseRule":[)";
        // Counts down to 0, which gives one to four rules. If Below(4) is 2 they are R2, R1 and
        // R0, with a comma after the first two and none after R0.
        for (int i = Below(4); i >= 0; --i) {
            text += R"({"Name":"R)" + std::to_string(i) + R"(","Class":")" + kClasses[Below(4)] +
                    R"(","Config":{"DetectLine":[)" + Point() + "," + Point() + R"(],"DetectRegion":[)" +
                    Point() + "," + Point() + "," + Point() +
                    R"(],"PeopleStatRegions":[{"Name":"\u533a","Region":[)" + Point() + "]}]}}";
            if (i) text += ",";
        }
        // One text in ten is then cut to a length from 0 to one less than its size, so it loses at
        // least its last character and may end up empty.
        text += "]}";
        if (Below(10) == 0)
            text.resize(static_cast<size_t>(Below(static_cast<int>(text.size()))));  // cut short
        return text;
    }

    std::string ReceiptText() {
        std::string text = R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[)";
        // One to twelve items, counted down as in RuleText so that item 0 ends the list without a
        // comma.
        for (int i = Below(12); i >= 0; --i) {
            text += R"({"Name":"Item )" + std::to_string(i) + R"(","Price":"1.20","Quantity":")" +
                    std::to_string(Below(9)) + R"(","Amount":"2.40"})";
            if (i) text += ",";
        }
        return text + "]}}]}";
    }

    // The standard fixes this engine's output for a seed, and Below uses a plain remainder rather
    // than a library distribution, whose results may differ between implementations.
    std::mt19937_64 m_rng;
    std::vector<std::string> m_icons;
};

}  // namespace rec
