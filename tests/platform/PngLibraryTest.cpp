#include "platform/PngLibrary.h"

#include <gtest/gtest.h>

namespace {

using Platform::PngLibrary;

// A machine without libpng, or with a library of that name that is not
// libpng, gives no table: the codec then reads and writes no picture.
TEST(PngLibrary, AMissingOrForeignLibraryGivesNoTable) {
    for (const char* library : {"libkv-absent-png.so.16", "libc.so.6", "/nonexistent/libpng16.so.16"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(PngLibrary::load(library), nullptr);
    }
}

// The error handling libpng's png_jmpbuf sets up, through the table: an
// error inside a call comes back to the setjmp of the caller's frame.
TEST(PngLibrary, AnErrorJumpsBackThroughTheTable) {
    const PngLibrary* png = PngLibrary::get();
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(&PngLibrary::loaded(), png);
    // Quiet handlers: the error one leaves by the table's longJump.
    const png_error_ptr endWrite = [](png_structp p, png_const_charp) { PngLibrary::loaded().longJump(p, 1); };
    const png_error_ptr ignoreWarning = [](png_structp, png_const_charp) {};
    png_structp write = png->createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, endWrite, ignoreWarning);
    ASSERT_NE(write, nullptr);
    png_infop info = png->createInfoStruct(write);
    ASSERT_NE(info, nullptr);
    volatile bool jumpedBack = false;
    if (setjmp(png->jumpBuffer(write))) {
        jumpedBack = true;
    } else {
        // A bit depth no colour type has: libpng refuses the header.
        png->setIHDR(write, info, 1, 1, 3, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
    }
    png->destroyWriteStruct(&write, &info);
    EXPECT_TRUE(jumpedBack);
}

} // namespace
