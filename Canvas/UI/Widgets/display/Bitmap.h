#pragma once

#include "Canvas/UI/Window.h"

#include "params/UI/Size.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class Image;

// A window showing one named image of the resource archive, centred in its
// rectangle and optionally tinted to one colour (the connection-status
// picture of the plug-in window is one). Created disabled, so that clicks
// pass through it; enabled, it reports presses through its signals.
//
// Properties: "Image" (a name; replaces the picture without resizing the
// window), "Color Overlay" and "Use Color Overlay" (the tint, applied when
// the colour changes while the flag is set).
//
// User-interface thread only.
class Bitmap : public Window {
public:
    Bitmap(Frame& frame, Window* parent, const String& name, const String& imageName, Point position,
           std::int32_t layoutOrigin = CodeCreated);
    // Without a picture, at (0, 0).
    Bitmap(Frame& frame, Window* parent, const String& name, std::int32_t layoutOrigin = CodeCreated);
    ~Bitmap() override;

    Signal<> pressed;
    Signal<> doubleClicked;
    Signal<> rightPressed;

    const std::shared_ptr<Image>& image() const { return m_image; }
    // Replaces the picture and fits the window to its size (a missing one
    // has none: the window becomes 0 x 0).
    void setImage(const String& imageName);
    // Recolours the picture's RGB, keeping each pixel's alpha; no colour
    // shows it untinted again. Nothing without a picture.
    void setTintColor(checked_value<std::uint32_t> color);

    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftDoubleClick(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;

private:
    void initProperties(Point position);
    void imagePropertyChanged();
    void overlayColorChanged();
    // The image's size with a missing picture's -1 x -1 counted as empty.
    Size usableImageSize() const;

    std::shared_ptr<Image> m_image;
};

} // namespace UI
