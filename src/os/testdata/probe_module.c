/* A library for the dynamic-library tests to load: one function to find and call. */
#if defined(_WIN32)
#define HALVO_PROBE_EXPORT __declspec(dllexport)
#else
#define HALVO_PROBE_EXPORT __attribute__((visibility("default")))
#endif

HALVO_PROBE_EXPORT int halvo_probe_answer(void) {
  return 42;
}
