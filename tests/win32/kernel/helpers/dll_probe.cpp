// A module for the DLL search tests: they copy it into folders under names of their own and
// tell by the loaded file's name which copy the search found.
extern "C" __attribute__((visibility("default"))) int DllProbeValue() {
    return 42;
}
