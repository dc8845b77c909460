#include "Canvas/UI/Design/PickedImage.h"

#include "Canvas/UI/Native/png/PngDecoder.h"

#include "kvbase/util/Path.h"

namespace UI {

namespace {

// Whole mebibytes, rounded up: a file just over the bound does not read as
// the bound itself.
String mebibytes(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
    return String::number(static_cast<unsigned long long>((bytes + kMiB - 1) / kMiB));
}

} // namespace

bool pickedImageFits(Native::WindowHandle owner, const String& path, std::uint64_t bytes) {
    if (bytes <= kMaxPngFileBytes)
        return true;
    Native::showMessageBox(
        owner, "Image Too Large",
        String("The image %1 is not loaded: at %2 MiB it is larger than any picture the "
               "editor can show (%3 MiB at most).")
            .args({Util::Path::toNative(path), mebibytes(bytes), mebibytes(kMaxPngFileBytes)}),
        false, Native::MessageIcon::None);
    return false;
}

} // namespace UI
