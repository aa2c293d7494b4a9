// Exports what the component library must not: a plain function, a plain variable, and a member
// of a class whose name only begins like an interface class.
#if defined(_WIN32)
#define PROBE_API __declspec(dllexport)
#else
#define PROBE_API __attribute__((visibility("default")))
#endif

extern "C" PROBE_API int ProbePlainFunction() {
    return 1;
}
PROBE_API int g_nProbeVariable = 2;

namespace VKM {
class PROBE_API IPlayerLookalike {
public:
    int Frame();
};
int IPlayerLookalike::Frame() {
    return 3;
}
}  // namespace VKM
