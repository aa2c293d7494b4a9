// The port registry: opening and closing ports, what reaches the engine, and the answers for
// ports that are not registered.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "ComponentFixture.h"
#include "host/Surface.h"
#include "platform/image/PictureFiles.h"
#include "support/NamedRows.h"
#include "win32/win32.h"
#ifdef _WIN32
#include "../../platform/win32/src/image_cache.h"
#endif

namespace {

using component_test::ComponentTest;
using component_test::CountNamed;
using component_test::ExpectPainterDefaults;
using component_test::FakeWindow;
using component_test::PortsOf;
using VKM::IOlvaneComponent;

using Registry = ComponentTest;

// Opening binds the port and opens it in the engine, then sets the colours of kinds 1, 2 and 3,
// even for port numbers of 0 and below.
TEST_F(Registry, OpenPortOpensEnginePortThenSetsKindColours) {
    // The two lower numbers matter because closing treats them differently from 3, while opening
    // must not.
    for (int nPort : {3, 0, -2}) {
        SCOPED_TRACE(nPort);
        rec::Reset();
        ASSERT_EQ(Open(nPort), 0);
        const std::vector<rec::Call> calls = rec::Calls();
        // One opening call and three colour calls.
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].name, "OpenEnginePort");
        EXPECT_EQ(calls[0].port, nPort);
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            // The opening call is at index 0, so the call for kind k is at index k.
            const rec::Call& c = calls[static_cast<size_t>(k)];
            EXPECT_EQ(c.name, "SetKindColor");
            EXPECT_EQ(c.port, nPort);
            EXPECT_EQ(c.args, (std::vector<long long>{k, -1, 0}));
            EXPECT_EQ(c.data, (std::vector<uint8_t>{0, 0, 0, 0})) << "colour bytes";
        }

        VKM::PortBinding* pBinding = m_pComp->GetPortContext(nPort);
        ASSERT_NE(pBinding, nullptr);
        // The fixture derives the window and user value from the port number, so a mixed-up
        // binding shows: port 3 has window 0x1003 and user value 30, port -2 has 0xFFE and -20.
        EXPECT_EQ(pBinding->hWnd, FakeWindow(0x1000 + nPort));
        EXPECT_EQ(pBinding->nPort, nPort);
        EXPECT_EQ(pBinding->nUserParam, nPort * 10);
        EXPECT_EQ(pBinding->nDataKind, 0);
        EXPECT_EQ(pBinding->pPlayer, &m_player);
        ASSERT_NE(pBinding->pPaint, nullptr);
        EXPECT_EQ(pBinding->pPaint->GetContext(), pBinding) << "the binding is the painter's own";
    }
}

struct CloseCase {
    const char* what;
    int nPort;
    // Ports expected in the engine's release calls; empty for ports of 0 and below, which close
    // without one.
    std::vector<int> released;
};

// The parameter comes from the separate interface because the fixture already derives from the
// test base; TestWithParam would bring in that base a second time.
class RegistryClose : public ComponentTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(RegistryClose, ReleasesOnlyPortsAboveZero) {
    const CloseCase& c = GetParam();
    ASSERT_EQ(Open(c.nPort), 0);
    // Drops the opening calls, so that only the close is counted.
    rec::Reset();
    EXPECT_EQ(m_pComp->ClosePort(c.nPort), 0);
    EXPECT_EQ(rec::Names().size(), c.released.size()) << "nothing but the release";
    EXPECT_EQ(PortsOf("CloseEnginePort"), c.released);
    EXPECT_EQ(m_pComp->GetPortContext(c.nPort), nullptr);

    rec::Reset();
    // The first close removed the registration, so the second is refused and must not release the
    // engine port again.
    EXPECT_EQ(m_pComp->ClosePort(c.nPort), -1) << "closed already";
    EXPECT_TRUE(rec::Names().empty());
}

INSTANTIATE_TEST_SUITE_P(Ports, RegistryClose,
                         ::testing::ValuesIn(std::vector<CloseCase>{
                             {"port 3", 3, {3}}, {"port 1", 1, {1}}, {"port 0", 0, {}}, {"port -2", -2, {}}}),
                         RowName<CloseCase>);

TEST_F(Registry, SecondOpenIsRefusedAndKeepsTheFirstBinding) {
    host::StillPlayer other;
    ASSERT_EQ(m_pComp->OpenPort(4, FakeWindow(0xA), &m_player, 11), 0);
    VKM::CIvsPaint* pFirst = Painter(4);
    // Marks the first painter with a setting, so that a replaced or reset painter can be told
    // apart below.
    ASSERT_EQ(m_pComp->SetScaleMode(4, 2), 0);
    rec::Reset();

    // Window, player and user value all differ from the first open, so any of them leaking into
    // the existing binding is noticed.
    EXPECT_EQ(m_pComp->OpenPort(4, FakeWindow(0xB), &other, 22), -1);
    EXPECT_TRUE(rec::Names().empty()) << "no engine call for a refused open";
    VKM::PortBinding* pBinding = m_pComp->GetPortContext(4);
    ASSERT_NE(pBinding, nullptr);
    EXPECT_EQ(pBinding->pPaint, pFirst);
    EXPECT_EQ(pBinding->hWnd, FakeWindow(0xA));
    EXPECT_EQ(pBinding->pPlayer, &m_player);
    EXPECT_EQ(pBinding->nUserParam, 11);
    EXPECT_EQ(pFirst->Settings().m_nScaleMode, 2) << "the first painter's settings stay";
}

TEST_F(Registry, ReopenedPortGetsAFreshPainter) {
    ASSERT_EQ(Open(6), 0);
    ASSERT_EQ(m_pComp->ClosePort(6), 0);
    rec::Reset();
    // The window and user value differ from those of the first open, 0x1006 and 60, so values left
    // from the old binding would show.
    ASSERT_EQ(m_pComp->OpenPort(6, FakeWindow(0xC), &m_player, 5), 0);
    // The reopened port must reach the engine again, once.
    EXPECT_EQ(PortsOf("OpenEnginePort"), std::vector<int>{6});
    VKM::PortBinding* pBinding = m_pComp->GetPortContext(6);
    ASSERT_NE(pBinding, nullptr);
    EXPECT_EQ(pBinding->hWnd, FakeWindow(0xC));
    EXPECT_EQ(pBinding->nUserParam, 5);
}

// What the process watches for the image class's kept pictures: the folders held open on
// Windows, the kernel's inotify watches on Linux.
size_t KeptPictureWatches() {
#ifdef _WIN32
    return w32::watched_folders();
#else
    namespace fs = std::filesystem;
    // Adds up the watches over all inotify descriptors of the process, not just those of the image
    // class, so another user of inotify in the same process would be counted too.
    size_t n = 0;
    std::error_code ec;
    // If the folder cannot be opened, the error code form gives an empty range instead of
    // throwing, and the count stays 0.
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        // Each entry is a link naming what the descriptor refers to; other kinds of descriptors
        // are skipped.
        if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        // The kernel lists one line with this prefix per watch. Searching backwards from position
        // 0 can match only at the start of the line, and the comparison adds 0 or 1.
        for (std::string line; std::getline(info, line);) n += line.rfind("inotify wd:", 0) == 0;
    }
    return n;
#endif
}

// The pictures the image class keeps for the ports' icons, and what watches their files, stay
// while any port is open and go with the last one.
TEST_F(Registry, TheLastPortClosedLetsTheKeptPicturesGo) {
    namespace fs = std::filesystem;
    // The clock's tick count in the name keeps the folders of separate runs apart.
    const fs::path dir =
        picture::TempFolder() / ("olvane-registry-icons-" +
                                 std::to_string(fs::file_time_type::clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    const fs::path icon = (dir / "icon.bmp").make_preferred();
    picture::PutByRename(icon, 0xFF00FF00);
    fs::last_write_time(icon, picture::Past());
    const std::vector<std::string> vecPaths{icon.string()};
    const std::vector<VKM::ImageInfo> vecPlaced{{4, 4, 0, false, 0, true}};
    HWND hWnd = HostCreateWindow(64, 48);
    // Both ports use the same file, so closing one of them leaves a port that still needs the
    // picture.
    for (const int nPort : {1, 2}) {
        ASSERT_EQ(m_pComp->OpenPort(nPort, hWnd, &m_player, 0), 0);
        m_pComp->SetImageOverlay(nPort, &vecPaths);
        m_pComp->UpdateImageOverlay(nPort, &vecPlaced);
        m_pComp->EnableImageOverlay(nPort, true);
        host::Surface frame(64, 48);
        // Calls the draw callback directly, with the component as its user pointer.
        m_pComp->GetDrawCallback()(nPort, frame.dc(), m_pComp);
        // The icon was written as 0xFF00FF00 and is looked for with the top byte clear. One such
        // pixel among the 64 * 48 is enough.
        EXPECT_NE(std::count(frame.bits(), frame.bits() + 64 * 48, 0x00FF00u), 0)
            << "the icon on port " << nPort;
    }
    // Windows counts folders and Linux counts watches, so the test asks only whether there are
    // any, not how many.
    EXPECT_GT(KeptPictureWatches(), 0u) << "the icon's file is followed while it is kept";
    ASSERT_EQ(m_pComp->ClosePort(1), 0);
    EXPECT_GT(KeptPictureWatches(), 0u) << "port 2 still shows it";
    ASSERT_EQ(m_pComp->ClosePort(2), 0);
    // Closing the last port must bring the count to exactly 0, which also requires that nothing
    // else in the process is watching files.
    EXPECT_EQ(KeptPictureWatches(), 0u);
    HostDestroyWindow(hWnd);
    std::error_code ec;
    // The error code form keeps a failed removal from throwing and failing the test.
    fs::remove_all(dir, ec);
}

// What an operation answered: a number, a pointer as a number, a bool as 0 or 1; nothing for the
// operations that answer nothing.
using Answer = std::optional<long long>;

struct SlotCase {
    // Position of the operation in the interface, counted from 1. The selection of element and
    // setting operations below relies on it.
    int nSlot;
    const char* name;
    // Makes the call on the given port with arguments already filled in, and turns the result into
    // an answer.
    std::function<Answer(IOlvaneComponent&, int nPort)> call;
    // The answer for a port that is not registered; left empty for an operation that returns
    // nothing.
    Answer notRegistered;
};

// Every per-port operation, called with well-formed arguments.
std::vector<SlotCase> PerPortSlots() {
    // The arguments are static so that the lambdas can use them without capturing, and so that
    // they still exist when the cases run, long after this function has returned.
    static const char* szConfig = "{}";
    static const int nEvent = 0;
    static const std::vector<VKM::PolylineInfo> vecPolylines{{0x00FF00, 1, 0, {{1, 1}, {9, 9}}}};
    static const std::vector<VKM::LineInfo> vecLines{
        {0x0000FF, 1, 0, {{1, 1}, {5, 1}, {5, 5}}, W32_WIDE("a")}};
    static const VKM::TextInfo stuText{10, 10, 12, W32_WIDE("text"), 0xFFFFFF, false, true};
    static const std::vector<std::string> vecPaths{"/nonexistent.png"};
    static const std::vector<VKM::ImageInfo> vecImages{{5, 5, 0, false, 0, true}};
    // Has no captures and so converts to a plain function pointer. It is a local variable, which
    // is why the row that passes it on captures it by value.
    auto notify = [](void*, int, void*) {};
    static int nUser = 0;
    using C = IOlvaneComponent&;
    // Operations 1, 2, 3, 5, 9, 24 and 26 have no row, which leaves 27 of the 34. The unregistered
    // answer is mostly -1, but a null binding reads as 0 and the notify state is 0 as well.
    return {
        {4, "GetPortContext",
         [](C c, int p) { return Answer(reinterpret_cast<intptr_t>(c.GetPortContext(p))); }, 0},
        {6, "ClosePort", [](C c, int p) { return Answer(c.ClosePort(p)); }, -1},
        {7, "SetRuleConfig", [](C c, int p) { return Answer(c.SetRuleConfig(p, szConfig, 0)); }, -1},
        {8, "InputEventInfo", [](C c, int p) { return Answer(c.InputEventInfo(p, 1, &nEvent, 4)); }, -1},
        {10, "SetDisplayGroup", [](C c, int p) { return Answer(c.SetDisplayGroup(p, 1, 1)); }, -1},
        {11, "QueryObjectContext", [](C c, int p) { return Answer(c.QueryObjectContext(p, 1, 2)); }, -1},
        {12, "SetObjectColor", [](C c, int p) { return Answer(c.SetObjectColor(p, 1, 2, 0)); }, -1},
        {13, "QueryObjectContextEx", [](C c, int p) { return Answer(c.QueryObjectContextEx(p, 1, 2)); }, -1},
        {14, "SetElementColor", [](C c, int p) { return Answer(c.SetElementColor(p, 1, 2, 0, 1)); }, -1},
        {15, "GetDataKind", [](C c, int p) { return Answer(c.GetDataKind(p)); }, -1},
        {16, "EnablePolylineOverlay", [](C c, int p) { return Answer(c.EnablePolylineOverlay(p, true)); },
         -1},
        {17, "SetPolylineOverlay",
         [](C c, int p) { return Answer(c.SetPolylineOverlay(p, &vecPolylines, false)); }, -1},
        {18, "EnableLineOverlay", [](C c, int p) { return Answer(c.EnableLineOverlay(p, true)); }, -1},
        {19, "SetLineOverlay", [](C c, int p) { return Answer(c.SetLineOverlay(p, &vecLines)); }, -1},
        {20, "EnableTextOverlay", [](C c, int p) { return Answer(c.EnableTextOverlay(p, true)); }, -1},
        {21, "SetTextOverlay", [](C c, int p) { return Answer(c.SetTextOverlay(p, &stuText)); }, -1},
        {22, "EnableCircleOverlay", [](C c, int p) { return Answer(c.EnableCircleOverlay(p, true)); }, -1},
        {23, "SetCircleOverlay", [](C c, int p) { return Answer(c.SetCircleOverlay(p, &stuText)); }, -1},
        {25, "SetPosReceiptColor", [](C c, int p) { return Answer(c.SetPosReceiptColor(p, 0x00FF00)); }, -1},
        {27, "SetImageOverlay", [](C c, int p) { return Answer(c.SetImageOverlay(p, &vecPaths)); }, -1},
        {28, "EnableImageOverlay", [](C c, int p) { return Answer(c.EnableImageOverlay(p, true)); }, -1},
        {29, "UpdateImageOverlay", [](C c, int p) { return Answer(c.UpdateImageOverlay(p, &vecImages)); },
         -1},
        {30, "SetScaleMode", [](C c, int p) { return Answer(c.SetScaleMode(p, 1)); }, -1},
        {31, "SetDefaultVideoSize", [](C c, int p) { return Answer(c.SetDefaultVideoSize(p, 640, 480)); },
         -1},
        {32, "SetNotifyCallback",
         [notify](C c, int p) { return Answer(c.SetNotifyCallback(p, notify, 3, &nUser)); }, -1},
        {33, "GetNotifyState", [](C c, int p) { return Answer(c.GetNotifyState(p)); }, 0},
        {34, "EnableNotify",
         [](C c, int p) {
             // There is no result to convert, so the empty answer stands for a call that simply
             // returned.
             c.EnableNotify(p, true);
             return Answer();
         },
         Answer()},
    };
}

// Test names may hold only letters, digits and underscores, so the parts are joined as in
// slot_4_GetPortContext.
std::string SlotName(const ::testing::TestParamInfo<SlotCase>& info) {
    return "slot_" + std::to_string(info.param.nSlot) + "_" + info.param.name;
}

TEST(RegistrySlots, EveryPerPortSlotButOpenPortIsTabled) {
    // Notices a row that is dropped or added by accident; the number has to change together with
    // the table.
    EXPECT_EQ(PerPortSlots().size(), 27u);
}

// A port that is not registered gets the tabled answer, no engine call, and no other port is
// touched: ports 1 and 3 stay as they were opened while port 2 is asked.
class UnregisteredPort : public ComponentTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(UnregisteredPort, GetsTheNotRegisteredAnswer) {
    const SlotCase& s = GetParam();
    // Opens the neighbours on both sides of port 2, so that a call landing on the wrong port has a
    // painter to disturb.
    ASSERT_EQ(Open(1), 0);
    ASSERT_EQ(Open(3), 0);
    rec::Reset();
    // Two optionals are equal when both are empty or both hold the same number, so this also
    // covers the operation without a result.
    EXPECT_EQ(s.call(*m_pComp, 2), s.notRegistered);
    EXPECT_TRUE(rec::Names().empty()) << "no engine call";
    EXPECT_EQ(m_pComp->GetPortContext(2), nullptr) << "no port came into being";
    for (int nPort : {1, 3}) {
        SCOPED_TRACE(nPort);
        VKM::CIvsPaint* p = Painter(nPort);
        ASSERT_NE(p, nullptr);
        // A setting applied to a neighbour by mistake would move its painter away from the
        // defaults.
        ExpectPainterDefaults(*p);
    }
}

INSTANTIATE_TEST_SUITE_P(EverySlot, UnregisteredPort, ::testing::ValuesIn(PerPortSlots()), SlotName);

// On a registered port the element and setting operations answer 0 whatever the painter or
// element answered (a data operation for an element that does not exist yet is dropped).
std::vector<SlotCase> ElementAndSettingSlots() {
    // Picks 8 operations from 16 to 23, then 25, then 6 from 27 to 32, 15 in all. The lookup, the
    // close and the queries are left out, as their answers are not covered by this rule.
    std::vector<SlotCase> slots;
    for (const SlotCase& s : PerPortSlots())
        if ((s.nSlot >= 16 && s.nSlot <= 23) || s.nSlot == 25 || (s.nSlot >= 27 && s.nSlot <= 32))
            slots.push_back(s);
    return slots;
}

class RegisteredPort : public ComponentTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(RegisteredPort, ElementAndSettingSlotsAnswerZero) {
    // Each case runs on a new component, so no setting carries over from one operation to the
    // next.
    ASSERT_EQ(Open(2), 0);
    EXPECT_EQ(GetParam().call(*m_pComp, 2), Answer(0));
    // The operation must leave the port registered.
    EXPECT_NE(m_pComp->GetPortContext(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ElementAndSettingSlots, RegisteredPort,
                         ::testing::ValuesIn(ElementAndSettingSlots()), SlotName);

}  // namespace
