#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class StretchableBits;
class Text;

// One tab of a tab bar: a nine-slice background (an active and an inactive
// image), a caption in a child text window and `clicked`, raised by a left
// press, the keypad Enter key and the click simulation. The tab never
// switches itself: its owner listens to `clicked` and calls setActive.
//
// User-interface thread only.
class Tab : public Window {
public:
    // The key code of the keypad Enter key.
    static constexpr std::uint32_t kKeypadEnter = 4096;

    Tab(Frame& frame, Window* parent, const String& name, const String& caption,
        checked_value<unsigned int> captionFont = {});
    ~Tab() override;

    Signal<> clicked;

    bool isActive() const { return m_active; }
    Text* captionWindow() const { return m_captionText; }

    virtual void setActive(bool active);
    // A left press and release at the tab's centre.
    virtual void simulateClick();
    // Runs after every change of "Caption".
    virtual void captionChanged() {}
    // White while active and enabled, else grey.
    virtual void updateCaptionColor();

    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void alphaChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;

protected:
    Text* m_captionText = nullptr;
    bool m_active = false;

private:
    void rebuildBackgrounds();
    // Moves the caption to the x offset, or to the y offset, keeping the
    // other coordinate and its size.
    void moveCaption(bool horizontally);
    void applyCaptionFont();

    int m_captionXOffset = 0;
    int m_captionYOffset = 0;
    std::shared_ptr<StretchableBits> m_activeBits;
    std::shared_ptr<StretchableBits> m_inactiveBits;
};

} // namespace UI
