#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

#include <cstdint>

namespace UI {

class Text;

// One row of the window maker's list: the name of a window type at the left
// and, right-aligned, a small live example of it made by the canvas's window
// factory (at most 100 x 25). The row is at least 20 high, grey while its
// type is the chosen one, and reports a left press through `clicked`. A
// type the factory makes nothing for shows only its name.
//
// User-interface thread only.
class ExampleWindowItem : public Window {
public:
    static constexpr int kMaxExampleWidth = 100;
    static constexpr int kMaxExampleHeight = 25;
    static constexpr int kMinHeight = 20;
    static constexpr int kMargin = 5;
    static constexpr std::uint32_t kSelectedColor = 0xffbbbbbbu;
    static constexpr std::uint32_t kBackgroundColor = 0xffffffffu;

    ExampleWindowItem(Frame& frame, Window* parent, const String& name, const String& typeName);
    ~ExampleWindowItem() override;

    Signal<ExampleWindowItem*> clicked;

    String windowType() const { return m_windowType; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    // Null when the factory made nothing for the type.
    Window* example() const { return m_example; }
    Text& typeText() const { return *m_typeText; }

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;

private:
    String m_windowType;
    bool m_selected = false;
    Window* m_example = nullptr;
    Text* m_typeText = nullptr;
};

} // namespace UI
