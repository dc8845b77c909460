#pragma once

#include "Canvas/UI/FakePlatformSupport.h"

#include "Canvas/UI/PlatformSupport.h"

#include "kvbase/util/String.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace WidgetTest {

// The fake platform with a scripted in-place text entry: each run takes the
// next scripted answer (a text confirms, nullopt cancels; an empty script
// cancels) and records where it was opened and with what.
class ScriptedTextEntryPlatform : public UITest::FakePlatformSupport {
public:
    struct Opened {
        UI::Point point;
        String text;
        int width = 0;
        std::int32_t alignment = 0;
    };

    bool runTextEntry(UI::Frame&, UI::Point point, String& text, checked_value<int> width,
                      std::int32_t alignment) override {
        opened.push_back(Opened{point, text, width.valueOr(-1), alignment});
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return false;
        const std::optional<String> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        text = *answer;
        return true;
    }

    // Runs inside the modal entry, before it answers.
    std::function<void()> whileOpen;
    std::deque<std::optional<String>> answers;
    std::vector<Opened> opened;
};

} // namespace WidgetTest
