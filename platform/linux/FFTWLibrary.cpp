#include "platform/linux/FFTWLibrary.h"

#include "platform/DynamicLoader.h"

namespace Platform {

bool FFTWLibrary::resolve(void* library) {
    return resolveSymbol(library, "fftwf_plan_dft_r2c_1d", planRealToComplex) &&
           resolveSymbol(library, "fftwf_plan_dft_c2r_1d", planComplexToReal) &&
           resolveSymbol(library, "fftwf_destroy_plan", destroyPlan) &&
           resolveSymbol(library, "fftwf_execute_dft_r2c", executeRealToComplex) &&
           resolveSymbol(library, "fftwf_execute_dft_c2r", executeComplexToReal) &&
           resolveSymbol(library, "fftwf_alignment_of", alignmentOf) &&
           resolveSymbol(library, "fftwf_alloc_real", allocReal) &&
           resolveSymbol(library, "fftwf_alloc_complex", allocComplex) &&
           resolveSymbol(library, "fftwf_free", freeArray);
}

std::unique_ptr<const FFTWLibrary> FFTWLibrary::load(const std::string& library) {
    std::unique_ptr<FFTWLibrary> loaded(new FFTWLibrary());
    if (!openForEntryPoints(library, [&loaded](void* handle) { return loaded->resolve(handle); }))
        return nullptr;
    return loaded;
}

const FFTWLibrary* FFTWLibrary::get() {
    // A function-local static: the first caller loads, concurrent callers
    // wait for it, and a failed load is not tried again at every transform.
    // The soname the Debian package's development link points at.
    static const std::unique_ptr<const FFTWLibrary> library = load("libfftw3f.so.3");
    return library.get();
}

} // namespace Platform
