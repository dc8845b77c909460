#pragma once

#include "Canvas/UI/Native/png/PngWriter.h"

#include "params/UI/Rect.h"

#include "kvbase/util/String.h"

#include <memory>

namespace UI {

class DIBits;
class DrawContext;
class Frame;

// The pixels of a frame's draw context inside a logical rectangle, fully
// opaque, at the frame's scale factor: the rectangle is scaled by the
// factor and cut to the context's picture. Empty without a memory draw
// context with pixels, or when nothing of the rectangle is on the picture.
// (A frame's capture is this with the frame's draw context and scale
// factor.)
std::shared_ptr<DIBits> captureDrawContextPicture(const DrawContext* context, float frameScale,
                                                  const Rect& logicalRect);

// The frame's pixels inside a logical rectangle (captureDrawContextPicture
// of its draw context at its scale factor).
std::shared_ptr<DIBits> captureFramePicture(const Frame& frame, const Rect& logicalRect);

// Writes a bitmap as an 8-bit PNG file (its alpha left out), with the
// screenshot settings: all filters, default strategy, palette allowed and
// sorted by luminance; optimise runs the size search, reporting through the
// callback. An empty bitmap writes nothing and gives result 2.
PngWriteResult writeBitmapAsPng(const std::shared_ptr<const DIBits>& bitmap, const String& path,
                                const PngProgressCallback& progress, void* context, bool optimise);

// Saves a screenshot of the frame: asks for the file in the "Save
// Screenshot" chooser, starting where the last one went ("LastScreenShot
// Folder" and "LastScreenShotFilename" under "SOFTWARE/Quorlan"), adds
// ".png" to a name without that extension, asks before overwriting, and
// writes the frame's design capture rectangle as an optimised PNG. A file
// that cannot be written is reported in an error box.
//
// Threads: the frame's user-interface thread; the call blocks while the
// user chooses and while the PNG is written.
void saveScreenshot(Frame& frame);

} // namespace UI
