// A factory destroyed at exit with ports still open shuts down cleanly whatever the order in which
// the program's static objects go: the client exits with status 0 and writes nothing on standard
// error (where the sanitizers and the C library report a use after free or a double free). Freed
// memory is filled by the allocator, so a use after free shows in a plain build too.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ClientRun {
    int nStatus = -1;
    std::string strErr;
};

ClientRun RunClient(const std::string& strMode) {
    const std::string strCmd =
        "GLIBC_TUNABLES=glibc.malloc.perturb=165 " EXIT_CLIENT_PATH " " + strMode + " 2>&1";
    ClientRun run;
    FILE* pPipe = popen(strCmd.c_str(), "r");
    if (pPipe == nullptr) return run;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), pPipe)) run.strErr += buf;
    const int nWait = pclose(pPipe);
    run.nStatus = WIFEXITED(nWait) ? WEXITSTATUS(nWait) : 128 + WTERMSIG(nWait);
    return run;
}

class ShutdownAtExit : public testing::TestWithParam<const char*> {};

TEST_P(ShutdownAtExit, FactoryClosesOpenPortsCleanly) {
    const ClientRun run = RunClient(GetParam());
    EXPECT_EQ(run.nStatus, 0);
    EXPECT_EQ(run.strErr, "");
}

INSTANTIATE_TEST_SUITE_P(Factory, ShutdownAtExit, testing::Values("global", "static"));

// A DC deleted by a static's destructor, after the thread's own state is gone, is deleted as any
// other; a label drawn there is laid out afresh.
TEST(ShutdownAtExit, ASurfaceDestroyedAmongTheStaticsDeletesItsDc) {
    for (const char* mode : {"surface", "text"}) {
        SCOPED_TRACE(mode);
        const ClientRun run = RunClient(mode);
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.strErr, "");
    }
}

}  // namespace
