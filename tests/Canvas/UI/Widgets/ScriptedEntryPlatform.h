#pragma once

#include "Canvas/UI/FakePlatformSupport.h"

#include <string>
#include <vector>

namespace WidgetTest {

// The fake platform with a scripted text entry: each call records where it
// opened and with what, and answers the next scripted reply (a text the
// user confirms, or a cancel when none is left).
class ScriptedEntryPlatform : public UITest::FakePlatformSupport {
public:
    struct Opened {
        UI::Point point;
        String text;
        checked_value<int> width;
        std::int32_t alignment = 0;
    };

    bool runTextEntry(UI::Frame&, UI::Point point, String& text, checked_value<int> width,
                      std::int32_t alignment) override {
        opened.push_back(Opened{point, text, width, alignment});
        if (replies.empty())
            return false;
        text = String(replies.front().c_str());
        replies.erase(replies.begin());
        return true;
    }

    std::vector<std::string> replies;
    std::vector<Opened> opened;
};

} // namespace WidgetTest
