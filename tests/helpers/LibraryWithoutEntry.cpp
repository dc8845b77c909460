// A shared library that exports something, but not the plug-in's entry: the
// test host must say which symbol is missing.
extern "C" __attribute__((visibility("default"))) int KvSomethingElse() {
    return 0;
}
