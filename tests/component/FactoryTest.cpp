// The factory: one component however often it is asked, the engine's start and shutdown around
// it, and copies that share the component and delete it once.
#include <functional>
#include <optional>

#include "ComponentFixture.h"
#include "support/NamedRows.h"

namespace {

using component_test::CountNamed;
using component_test::FakeWindow;
using component_test::PortsOf;
using VKM::COlvaneInstance;
using VKM::IOlvaneComponent;

TEST(Factory, StartsTheEngineOnceHoweverOftenAsked) {
    // Clears the log, so that it holds only what this factory causes.
    rec::Reset();
    {
        COlvaneInstance factory;
        EXPECT_TRUE(rec::Names().empty()) << "a factory that was never asked starts nothing";
        IOlvaneComponent* pFirst = factory.CreateOlvaneInstance();
        ASSERT_NE(pFirst, nullptr);
        // Asking again must give the same pointer and, as the next check shows, must not start the
        // engine again.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(factory.CreateOlvaneInstance(), pFirst);
        // Checked while the factory is still alive; the cleanup may enter the log only when the
        // scope ends.
        EXPECT_EQ(rec::Names(), std::vector<std::string>{"EngineStartup"});
    }
    EXPECT_EQ(rec::Names(), (std::vector<std::string>{"EngineStartup", "EngineCleanup"}));
}

TEST(Factory, UnaskedFactoryDestroyedCallsNothing) {
    rec::Reset();
    { COlvaneInstance factory; }
    EXPECT_TRUE(rec::Names().empty());
}

// Destruction shuts the engine down before any port is closed, then closes the ports in ascending
// order, releasing only ports above 0 in the engine.
struct DestructionCase {
    const char* what;
    // Ports in the order they are opened, which differs from ascending order where the sorting
    // matters.
    std::vector<int> opened;
    // Ports the engine must be told to release, in the expected order.
    std::vector<int> released;
};

class FactoryDestruction : public ::testing::TestWithParam<DestructionCase> {};

TEST_P(FactoryDestruction, ShutsEngineDownFirstThenClosesPortsAscending) {
    const DestructionCase& c = GetParam();
    // Declared before the factory, so it outlives the ports that were opened with its address.
    host::StillPlayer player;
    {
        COlvaneInstance factory;
        IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
        for (int nPort : c.opened) ASSERT_EQ(pComp->OpenPort(nPort, FakeWindow(1), &player, 0), 0);
        // Drops the startup and the opening calls, so that the log afterwards holds only what the
        // destructor does.
        rec::Reset();
    }
    std::vector<std::string> expected{"EngineCleanup"};
    // Adds one release per expected port. For 7, 2, 5 the list becomes EngineCleanup followed by
    // three CloseEnginePort; the port order is compared separately below.
    expected.insert(expected.end(), c.released.size(), "CloseEnginePort");
    EXPECT_EQ(rec::Names(), expected);
    EXPECT_EQ(PortsOf("CloseEnginePort"), c.released);
}

INSTANTIATE_TEST_SUITE_P(Cases, FactoryDestruction,
                         ::testing::ValuesIn(std::vector<DestructionCase>{
                             {"7, 2, 5", {7, 2, 5}, {2, 5, 7}},
                             {"ports of 0 and below are not released", {0, 3, -4, 1}, {1, 3}},
                             {"no port open", {}, {}},
                         }),
                         RowName<DestructionCase>);

// Every holder of the component (the factory and its copies) shares it; it is deleted exactly
// once, when the last holder lets go. Each deletion shows as one EngineCleanup.
using Mark = std::function<void()>;

// The component is alive: a port opens and closes on it.
void ExpectUsable(IOlvaneComponent* p) {
    // The player lives only in this function, so the port has to be closed again before returning.
    host::StillPlayer player;
    EXPECT_EQ(p->OpenPort(9, FakeWindow(9), &player, 0), 0);
    EXPECT_EQ(p->ClosePort(9), 0);
}

struct CopyCase {
    const char* what;
    // A plain function pointer, so the case bodies cannot capture anything. They report through
    // the mark they are handed.
    void (*run)(const Mark&);
    // The total number of cleanups since the start of the case, as seen at each mark; it is not
    // the increase between marks.
    std::vector<int> cleanupsAtMarks;
    // How many components the case creates, which is also how many cleanups it must end with.
    int startups;
};

class FactoryCopies : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FactoryCopies, DeleteTheComponentOnce) {
    const CopyCase& c = GetParam();
    rec::Reset();
    std::vector<int> seen;
    // All factories of a case are local to its body, so every holder is gone when this call
    // returns and the totals below are final.
    c.run([&] { seen.push_back(CountNamed("EngineCleanup")); });
    EXPECT_EQ(seen, c.cleanupsAtMarks);
    EXPECT_EQ(CountNamed("EngineStartup"), c.startups);
    EXPECT_EQ(CountNamed("EngineCleanup"), c.startups) << "each component is deleted exactly once";
}

INSTANTIATE_TEST_SUITE_P(Cases, FactoryCopies,
                         ::testing::ValuesIn(std::vector<CopyCase>{
                             {"copy outlives the original",
                              [](const Mark& mark) {
                                  // The optional lets the original be destroyed at a chosen point
                                  // while the copy, declared later, lives on.
                                  std::optional<COlvaneInstance> original(std::in_place);
                                  IOlvaneComponent* p = original->CreateOlvaneInstance();
                                  COlvaneInstance copy(*original);
                                  original.reset();
                                  mark();
                                  // The copy must still hand out the shared component and not
                                  // create one of its own.
                                  EXPECT_EQ(copy.CreateOlvaneInstance(), p);
                                  ExpectUsable(p);
                              },
                              {0},
                              1},
                             {"assignment",
                              [](const Mark& mark) {
                                  COlvaneInstance original;
                                  IOlvaneComponent* p = original.CreateOlvaneInstance();
                                  {
                                      COlvaneInstance assigned;
                                      // The target was never asked, so it has no component to give
                                      // up. It becomes a second holder and lets go at the end of
                                      // the inner scope, before the mark.
                                      assigned = original;
                                      EXPECT_EQ(assigned.CreateOlvaneInstance(), p);
                                  }
                                  mark();
                                  ExpectUsable(p);
                              },
                              {0},
                              1},
                             {"self-assignment",
                              [](const Mark& mark) {
                                  COlvaneInstance factory;
                                  IOlvaneComponent* p = factory.CreateOlvaneInstance();
                                  // Clang warns about a plain factory = factory; the reference
                                  // makes the same assignment without that form.
                                  COlvaneInstance& alias = factory;
                                  // The factory is the only holder here. An assignment that let go
                                  // of the old component before taking hold of the new one would
                                  // delete it, and the mark would see 1 instead of 0.
                                  factory = alias;
                                  mark();
                                  EXPECT_EQ(factory.CreateOlvaneInstance(), p);
                                  ExpectUsable(p);
                              },
                              {0},
                              1},
                             {"assignment between two factories",
                              [](const Mark& mark) {
                                  // Declared first, so it outlives both factories and the port
                                  // opened on the second component.
                                  host::StillPlayer player;
                                  COlvaneInstance first;
                                  IOlvaneComponent* pFirst = first.CreateOlvaneInstance();
                                  {
                                      COlvaneInstance second;
                                      // Factories that were asked separately own separate
                                      // components, which accounts for the two startups of this
                                      // case.
                                      ASSERT_NE(second.CreateOlvaneInstance(), pFirst);
                                      // Leaves a port open, so the second component is deleted by
                                      // the assignment with a port still registered.
                                      ASSERT_EQ(second.CreateOlvaneInstance()->OpenPort(4, FakeWindow(4),
                                                                                        &player, 0),
                                                0);
                                      second = first;  // the second component loses its last holder here
                                      mark();
                                      EXPECT_EQ(second.CreateOlvaneInstance(), pFirst);
                                  }
                                  // Still 1: the end of the scope dropped only a share in the
                                  // first component, which the first factory keeps alive.
                                  mark();
                                  ExpectUsable(pFirst);
                              },
                              {1, 1},
                              2},
                             {"copy of a factory never asked",
                              [](const Mark& mark) {
                                  std::optional<COlvaneInstance> empty(std::in_place);
                                  // There is no component to share yet. The copy creates its own
                                  // when asked, so destroying the empty factory afterwards must
                                  // not clean anything up.
                                  COlvaneInstance copy(*empty);
                                  IOlvaneComponent* p = copy.CreateOlvaneInstance();
                                  empty.reset();
                                  mark();
                                  ExpectUsable(p);
                              },
                              {0},
                              1},
                             {"assigning a factory never asked",
                              [](const Mark& mark) {
                                  COlvaneInstance factory;
                                  factory.CreateOlvaneInstance();
                                  COlvaneInstance empty;
                                  // Taking over an empty state drops the only hold on the
                                  // component, so the mark sees one cleanup.
                                  factory = empty;
                                  mark();
                                  // The factory can be asked again after it became empty. This
                                  // creates a second component, hence two startups in total.
                                  EXPECT_NE(factory.CreateOlvaneInstance(), nullptr);
                              },
                              {1},
                              2},
                         }),
                         RowName<CopyCase>);

}  // namespace
