#pragma once

#include <png.h>

#include <csetjmp>
#include <memory>
#include <string>

namespace Platform {

// The libpng entry points the PNG codec and the clipboard's PNG form call,
// taken from the system's library at the first PNG read or write rather than
// linked: hosts load every plug-in library to scan it, and such a load reads
// no picture.
//
// Once loaded, a library stays for the life of the process: read and write
// structures may live on any thread until it ends.
//
// Threads: any thread may ask for it; the first request loads, the others
// wait for it. The table is immutable once made; libpng's own rule holds for
// its structures (one thread at a time for each).
class PngLibrary {
public:
    // The process's table, loaded at the first call. Null when the library
    // or one of its entry points is missing; asked again later, the answer
    // stays the same.
    static const PngLibrary* get();
    // The process's table for libpng's callbacks (read, write, error): they
    // run only inside a call made through it, so it is loaded by then.
    static const PngLibrary& loaded() { return *get(); }

    // A table of the library of that name (a soname or a path); null when it
    // cannot be loaded or lacks an entry point. A library that gave a table
    // is never unloaded, whatever becomes of the table.
    static std::unique_ptr<const PngLibrary> load(const std::string& library);

    // What libpng's png_jmpbuf does: the buffer its error handling jumps
    // back to, for a setjmp in the caller's own frame.
    std::jmp_buf& jumpBuffer(png_structp png) const {
        return *setLongjmpFn(png, std::longjmp, sizeof(std::jmp_buf));
    }

    decltype(&png_create_read_struct) createReadStruct = nullptr;
    decltype(&png_create_write_struct) createWriteStruct = nullptr;
    decltype(&png_create_info_struct) createInfoStruct = nullptr;
    decltype(&png_destroy_read_struct) destroyReadStruct = nullptr;
    decltype(&png_destroy_write_struct) destroyWriteStruct = nullptr;
    decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
    // Neither returns (libpng's error paths): they leave by longjmp.
    decltype(&png_longjmp) longJump = nullptr;
    decltype(&png_error) error = nullptr;
    decltype(&png_get_error_ptr) getErrorPtr = nullptr;
    decltype(&png_get_io_ptr) getIoPtr = nullptr;

    decltype(&png_set_user_limits) setUserLimits = nullptr;
    decltype(&png_set_read_fn) setReadFn = nullptr;
    decltype(&png_read_info) readInfo = nullptr;
    decltype(&png_get_image_width) getImageWidth = nullptr;
    decltype(&png_get_image_height) getImageHeight = nullptr;
    decltype(&png_set_expand) setExpand = nullptr;
    decltype(&png_set_strip_16) setStrip16 = nullptr;
    decltype(&png_set_interlace_handling) setInterlaceHandling = nullptr;
    decltype(&png_read_update_info) readUpdateInfo = nullptr;
    decltype(&png_get_rowbytes) getRowbytes = nullptr;
    decltype(&png_get_color_type) getColorType = nullptr;
    decltype(&png_get_bit_depth) getBitDepth = nullptr;
    decltype(&png_read_image) readImage = nullptr;
    decltype(&png_read_end) readEnd = nullptr;

    decltype(&png_set_write_fn) setWriteFn = nullptr;
    decltype(&png_set_IHDR) setIHDR = nullptr;
    decltype(&png_set_PLTE) setPLTE = nullptr;
    decltype(&png_set_tRNS) setTRNS = nullptr;
    decltype(&png_set_filter) setFilter = nullptr;
    decltype(&png_set_compression_level) setCompressionLevel = nullptr;
    decltype(&png_set_rows) setRows = nullptr;
    decltype(&png_write_png) writePng = nullptr;
    decltype(&png_write_info) writeInfo = nullptr;
    decltype(&png_write_row) writeRow = nullptr;
    decltype(&png_write_end) writeEnd = nullptr;

private:
    PngLibrary() = default;
    bool resolve(void* library);
};

} // namespace Platform
