#pragma once

#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/PushButton.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DesignTest {

// Every window a user sees from `window` down, hidden ones and their
// insides left out. A scroll view's content scrolls under its edges on
// purpose: the view counts as one control.
inline void collectShown(UI::Window& window, std::vector<UI::Window*>& shown) {
    if (!window.isVisible())
        return;
    shown.push_back(&window);
    if (dynamic_cast<UI::ScrollView*>(&window))
        return;
    for (UI::Window* child : window.childList())
        collectShown(*child, shown);
}

// What a user sees of a tool that covers its frame: the tool's children and
// the frame's other top-level windows (the pixel zoom in the design aid),
// the focus indicator aside.
inline std::vector<UI::Window*> shownControls(UI::Window& tool) {
    std::vector<UI::Window*> shown;
    for (UI::Window* top : tool.frame().topLevelWindows())
        if (top != &tool && top != tool.frame().focusIndicator())
            collectShown(*top, shown);
    for (UI::Window* child : tool.childList())
        collectShown(*child, shown);
    return shown;
}

inline bool holds(const UI::Window& outer, const UI::Window* inner) {
    for (; inner; inner = inner->parent())
        if (inner == &outer)
            return true;
    return false;
}

// A check box spans its label (a window beside it, with the label's own
// text inside) so that a click there reaches it: they are one control.
inline bool sameCheckBox(const UI::Window* a, const UI::Window* b) {
    const auto spans = [](const UI::Window* window, const UI::Window* other) {
        const auto* box = dynamic_cast<const UI::CheckBox*>(window);
        return box && box->label() && holds(*box->label(), other);
    };
    return spans(a, b) || spans(b, a);
}

inline std::string describe(const UI::Window& window) {
    return window.getName().toStdString() + " " + window.frameRect().toString().toStdString();
}

// What a user sees in an area of a frame is sound: nothing reaches past
// the area's edges or out of the window that holds it (but for the children
// of `scrolling`, which scroll under its edges), no two controls meet, and,
// with wholeTexts, every text and caption fits its window.
inline void expectSoundLayout(const std::vector<UI::Window*>& shown, const UI::Rect& area,
                              bool wholeTexts = true, const UI::Window* scrolling = nullptr) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const UI::Window& window = *shown[i];
        const UI::Rect a = window.frameRect();
        EXPECT_GE(a.left, area.left) << describe(window);
        EXPECT_LE(a.right, area.right) << describe(window);
        EXPECT_GE(a.top, area.top) << describe(window);
        EXPECT_LE(a.bottom, area.bottom) << describe(window);
        if (const UI::Window* parent = window.parent(); parent && parent != scrolling) {
            EXPECT_EQ(a.intersected(parent->frameRect()), a)
                << describe(window) << " leaves " << describe(*parent);
        }
        if (wholeTexts) {
            if (const auto* text = dynamic_cast<const UI::Text*>(&window)) {
                EXPECT_LE(text->textWidth(text->text()), text->width())
                    << describe(window) << " cuts \"" << text->text().toStdString() << "\"";
            }
            if (const auto* button = dynamic_cast<const UI::PushButton*>(&window)) {
                EXPECT_LE(button->captionTextWidth(), button->width() - 2)
                    << describe(window) << " cuts \"" << button->captionText().toStdString() << "\"";
            }
        }
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (holds(window, shown[j]) || holds(*shown[j], &window) || sameCheckBox(&window, shown[j]))
                continue;
            EXPECT_TRUE(a.intersected(shown[j]->frameRect()).isEmpty())
                << describe(window) << " meets " << describe(*shown[j]);
        }
    }
}

// The same for a tool that covers its frame, laid out at width x height.
inline void expectSoundLayout(UI::Window& tool, int width, int height, bool wholeTexts = true) {
    expectSoundLayout(shownControls(tool), UI::Rect(0, width - 1, 0, height - 1), wholeTexts);
}

} // namespace DesignTest
