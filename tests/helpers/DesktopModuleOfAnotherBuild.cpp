// A desktop module of another build: it has the entry point, but knows no
// table version of this one, so it refuses the library's table.
extern "C" __attribute__((visibility("default"))) const void* KvDesktopModuleOpen(const void*, unsigned) {
    return nullptr;
}
