/*
 * Sets opacity through windows nested in a top level and reads the result back with xprop, a
 * separate X client, so the checks see what the server holds. The window tree decides each
 * outcome: an owned top level takes the value set on a window inside it, while its owner and an
 * unowned top level stay without the property.
 */
#include "XDisplayFixture.h"

#include "Canvas/UI/Native/windows/RootWindowOpacity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RootWindowOpacityOnX : public XTest::XDisplayFixture {
protected:
    Platform::WindowId make(Platform::WindowId parent, Platform::WindowId owner) {
        Platform::WindowOptions options;
        options.parent = parent;
        options.owner = owner;
        options.width = 120;
        options.height = 80;
        options.title = "Opacity";
        return makeWindow(options, [](const Platform::WindowEvent&) {});
    }
    // What xprop reports of the window's opacity property.
    static std::string opacityOf(Platform::WindowId window) {
        return output("xprop -id " + idText(window) + " _NET_WM_WINDOW_OPACITY");
    }
    // xprop's answer for a window without it: "not found", or "no such
    // atom" on a server where nobody has named the property yet.
    static bool absent(const std::string& answer) {
        return answer.find("not found") != std::string::npos ||
               answer.find("no such atom") != std::string::npos;
    }
    // The value is in decimal, as xprop prints a CARDINAL: 0x80808080 reads 2155905152.
    static std::string shown(unsigned long value) {
        return "_NET_WM_WINDOW_OPACITY(CARDINAL) = " + std::to_string(value) + "\n";
    }
};

TEST_F(RootWindowOpacityOnX, AnOwnedTopLevelTakesTheOpacityFromAnyWindowInsideIt) {
    const Platform::WindowId host = make(0, 0);
    const Platform::WindowId editor = make(0, host);
    // Two levels below the editor, so the call has to climb past a middle window to reach the
    // owned one.
    const Platform::WindowId inner = make(make(editor, 0), 0);
    system->flush();

    struct Step {
        std::uint8_t alpha;
        std::string expected;
    };
    // The alpha byte fills all four bytes: 128 is 0x80, giving 0x80808080. The closing 51 checks
    // that the property returns after 255 removed it.
    const Step steps[] = {
        {0, shown(0x33333333ul)}, // never below 51 / 255
        {50, shown(0x33333333ul)},  {128, shown(0x80808080ul)},
        {254, shown(0xFEFEFEFEul)}, {255, ""}, // opaque again: no property
        {51, shown(0x33333333ul)},
    };
    for (const Step& step : steps) {
        UI::Native::setRootWindowOpacity(inner, step.alpha);
        if (step.expected.empty())
            EXPECT_PRED1(absent, opacityOf(editor)) << int(step.alpha);
        else
            EXPECT_EQ(opacityOf(editor), step.expected) << int(step.alpha);
    }
    EXPECT_PRED1(absent, opacityOf(host)) << "the owner stays as it was";
}

TEST_F(RootWindowOpacityOnX, ATopLevelThatNobodyOwnsIsNeverTouched) {
    const Platform::WindowId alone = make(0, 0);
    const Platform::WindowId inner = make(alone, 0);
    system->flush();
    for (std::uint8_t alpha : {0, 128, 255}) {
        UI::Native::setRootWindowOpacity(inner, alpha);
        UI::Native::setRootWindowOpacity(alone, alpha);
        EXPECT_PRED1(absent, opacityOf(alone)) << int(alpha);
    }
    // No window at all: the call only has to return.
    UI::Native::setRootWindowOpacity(0, 0);
}

} // namespace
