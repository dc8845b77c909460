/*
 * Copies a rectangle of a frame's drawn pixels into a new opaque bitmap and stores it as a PNG
 * file. saveScreenshot runs the whole sequence: it asks for a path, confirms an overwrite, stores
 * the folder and name, then captures and writes. The capture comes after the dialogs, so it takes
 * the pixels the draw context holds once they have closed. An early return on the way leaves the
 * chosen file untouched.
 */
#include "Canvas/UI/Native/dialogs/Screenshot.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/png/BmpBitmap.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Path.h"
#include "platform/ReplaceFile.h"

namespace UI {

std::shared_ptr<DIBits> captureDrawContextPicture(const DrawContext* context, float frameScale,
                                                  const Rect& logicalRect) {
    // The cast gives null for a null context as well as for one of another kind, so both end here.
    const auto* memory = dynamic_cast<const MemoryDrawContext*>(context);
    if (!memory)
        return nullptr;
    const std::shared_ptr<DIBits> snapshot = memory->snapshot();
    if (!snapshot)
        return nullptr;
    // At factor 1.5 a rectangle from 10,10 to 110,60 becomes 15,15 to 165,90; on a snapshot 160
    // pixels wide the cut leaves 145 columns. The cut also keeps the row reads below inside the
    // snapshot.
    const Rect area = logicalRect.scaled(frameScale).intersected(snapshot->bounds());
    if (area.isEmpty())
        return nullptr;
    auto picture = DIBits::create(Size{int(area.width()), int(area.height())});
    picture->setScaleFactor(frameScale);
    for (int y = 0; y < picture->height(); ++y) {
        const std::uint32_t* from = snapshot->row(area.top + y) + area.left;
        std::uint32_t* to = picture->row(y);
        // Setting the top byte makes a pixel opaque whatever alpha it had: 0x00123456 becomes
        // 0xFF123456.
        for (int x = 0; x < picture->width(); ++x)
            to[x] = from[x] | 0xFF000000u;
    }
    return picture;
}

std::shared_ptr<DIBits> captureFramePicture(const Frame& frame, const Rect& logicalRect) {
    return captureDrawContextPicture(frame.drawContext(), frame.scaleFactor(), logicalRect);
}

PngWriteResult writeBitmapAsPng(const std::shared_ptr<const DIBits>& bitmap, const String& path,
                                const PngProgressCallback& progress, void* context, bool optimise) {
    // Checked before the casts below, which would turn a negative size into a huge unsigned one.
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0)
        return PngEncoderFailed;
    const auto width = std::uint32_t(bitmap->width()), height = std::uint32_t(bitmap->height());
    Bmp::Bitmap picture(width, height);
    // Runs on across the rows without a reset, as the colour planes have no row padding: at width
    // 4, column 1 of row 2 is index 9.
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = bitmap->row(int(y));
        for (std::uint32_t x = 0; x < width; ++x, ++i) {
            // The planes hold floats on the 0 to 255 scale: 0xFF336699 gives 51, 102 and 153.
            picture.red()[i] = float((row[x] >> 16) & 0xFFu);
            picture.green()[i] = float((row[x] >> 8) & 0xFFu);
            picture.blue()[i] = float(row[x] & 0xFFu);
        }
    }
    PngWriteOptions options;
    options.filterChoice = 5;
    options.strategyIndex = 0;
    options.lazyMatchDistanceLimit = 4096;
    options.memLevel = 9;
    options.allowPalette = true;
    options.sortPaletteByLuminance = true;
    return writePngFile(Util::Path::toNative(path), picture, false, optimise, options, progress, context);
}

void saveScreenshot(Frame& frame) {
    Util::ConfigFile settings("SOFTWARE/Quorlan");
    const String lastFolder = Util::Path::asDirectory(settings.getString("LastScreenShotFolder", String("")));
    const String lastName = settings.getString("LastScreenShotFilename", String(""));
    const Native::WindowHandle owner = frame.hostWindow() ? frame.hostWindow()->nativeWindow() : 0;

    String path =
        Native::showSaveFileDialog(lastFolder, lastName, String("Screenshots (*.png)"), String("*.png"), 0,
                                   String("Save Screenshot"), owner, nullptr, false);
    if (path.isEmpty())
        return;
    // Done before the overwrite check, so that the name checked is the one written. "shot.PNG"
    // stays as it is, while "shot.jpg" becomes "shot.jpg.png".
    if (Util::Path::extension(path).toLower() != "png")
        path = Util::Path::toNative(path) + String(".png");

    const String name = Util::Path::fileName(path);
    // A link at the name counts as a file there, a dangling one too: the save
    // replaces the name the user confirmed, never what it points to.
    if (Platform::nameIsTaken(Util::Path::toNative(path).toStdString()) &&
        !Native::askYesNo(
            owner, String("Confirm Overwrite"),
            String("The file %1 already exists, are you sure you want to overwrite it?").arg(name), true,
            false, Native::MessageIcon::Question))
        return;

    // Stored once the user has settled on a name, so a cancelled dialog or a refused overwrite
    // keeps the earlier values, while a failed write still remembers the new ones.
    settings.setString("LastScreenShotFolder", Util::Path::toBackslashes(Util::Path::parentDirectory(path)));
    settings.setString("LastScreenShotFilename", name);

    const Rect area = frame.design().captureRect();
    if (area.isEmpty())
        return;
    const std::shared_ptr<DIBits> picture = captureFramePicture(frame, area);
    if (!picture)
        return;
    if (writeBitmapAsPng(picture, path, {}, nullptr, true) != PngWritten)
        Native::showMessageBox(owner, String("Save Screenshot"), String("Can't save screenshot %1").arg(path),
                               false, Native::MessageIcon::Error);
}

} // namespace UI
