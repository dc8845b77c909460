/*
 * Binds libpng at run time, so the program starts without the library and finds out on first use
 * whether it is there. get loads it once for the process, load opens it and hands the handle to
 * resolve, and resolve fills one function pointer for each entry point. The result is all or
 * nothing: callers get an object with the whole table filled, or null, and have to test for null
 * before calling through it.
 */
#include "platform/PngLibrary.h"

#include "platform/DynamicLoader.h"

namespace Platform {

bool PngLibrary::resolve(void* library) {
    // The chain stops at the first missing symbol and leaves the later pointers unfilled, which is
    // why load drops the object on failure. A pointer newly added to the class needs its line here
    // too, or a load would succeed without filling it.
    return resolveSymbol(library, "png_create_read_struct", createReadStruct) &&
           resolveSymbol(library, "png_create_write_struct", createWriteStruct) &&
           resolveSymbol(library, "png_create_info_struct", createInfoStruct) &&
           resolveSymbol(library, "png_destroy_read_struct", destroyReadStruct) &&
           resolveSymbol(library, "png_destroy_write_struct", destroyWriteStruct) &&
           resolveSymbol(library, "png_set_longjmp_fn", setLongjmpFn) &&
           resolveSymbol(library, "png_longjmp", longJump) && resolveSymbol(library, "png_error", error) &&
           resolveSymbol(library, "png_get_error_ptr", getErrorPtr) &&
           resolveSymbol(library, "png_get_io_ptr", getIoPtr) &&
           resolveSymbol(library, "png_set_user_limits", setUserLimits) &&
           resolveSymbol(library, "png_set_read_fn", setReadFn) &&
           resolveSymbol(library, "png_read_info", readInfo) &&
           resolveSymbol(library, "png_get_image_width", getImageWidth) &&
           resolveSymbol(library, "png_get_image_height", getImageHeight) &&
           resolveSymbol(library, "png_set_expand", setExpand) &&
           resolveSymbol(library, "png_set_strip_16", setStrip16) &&
           resolveSymbol(library, "png_set_interlace_handling", setInterlaceHandling) &&
           resolveSymbol(library, "png_read_update_info", readUpdateInfo) &&
           resolveSymbol(library, "png_get_rowbytes", getRowbytes) &&
           resolveSymbol(library, "png_get_color_type", getColorType) &&
           resolveSymbol(library, "png_get_bit_depth", getBitDepth) &&
           resolveSymbol(library, "png_read_image", readImage) &&
           resolveSymbol(library, "png_read_end", readEnd) &&
           resolveSymbol(library, "png_set_write_fn", setWriteFn) &&
           resolveSymbol(library, "png_set_IHDR", setIHDR) && resolveSymbol(library, "png_set_PLTE", setPLTE) &&
           resolveSymbol(library, "png_set_tRNS", setTRNS) &&
           resolveSymbol(library, "png_set_filter", setFilter) &&
           resolveSymbol(library, "png_set_compression_level", setCompressionLevel) &&
           resolveSymbol(library, "png_set_rows", setRows) &&
           resolveSymbol(library, "png_write_png", writePng) &&
           resolveSymbol(library, "png_write_info", writeInfo) &&
           resolveSymbol(library, "png_write_row", writeRow) &&
           resolveSymbol(library, "png_write_end", writeEnd);
}

std::unique_ptr<const PngLibrary> PngLibrary::load(const std::string& library) {
    std::unique_ptr<PngLibrary> loaded(new PngLibrary());
    // The object is still changeable while its pointers are filled; it leaves this function as
    // const, so the table stays fixed and threads can share it.
    if (!openForEntryPoints(library, [&loaded](void* handle) { return loaded->resolve(handle); }))
        return nullptr;
    return loaded;
}

const PngLibrary* PngLibrary::get() {
    // A function-local static: the first caller loads, concurrent callers
    // wait for it, and a failed load is not tried again at every picture.
    // The soname of the 1.6 series, whose header the codec is built with.
    static const std::unique_ptr<const PngLibrary> library = load("libpng16.so.16");
    // Owned by the static above; callers must not delete it.
    return library.get();
}

} // namespace Platform
