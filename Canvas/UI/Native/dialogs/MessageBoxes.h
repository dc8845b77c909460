#pragma once

#include "Canvas/UI/DrawContext.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace UI::Native {

// The icon of a message box.
enum class MessageIcon : std::int32_t { None = 0, Error = 1, Warning = 2, Question = 3, Information = 4 };

// Which buttons a box has, and the answers (the system's return codes).
enum class MessageButtons : std::int32_t { Ok = 0, RetryCancel = 5, YesNo = 4 };
enum MessageAnswer : std::int32_t {
    AnswerOk = 1,
    AnswerCancel = 2,
    AnswerRetry = 4,
    AnswerYes = 6,
    AnswerNo = 7
};

struct MessageBoxRequest {
    WindowHandle owner = 0;
    String caption;
    String text;
    MessageButtons buttons = MessageButtons::Ok;
    // The button Return presses: the first, or the second when set.
    bool secondIsDefault = false;
    bool systemModal = false;
    MessageIcon icon = MessageIcon::None;
};

// Simple message boxes, drawn by the toolkit in a dialog window titled with
// the caption, modal on the thread's run loop while its owner and the other
// windows of the thread take no input (ModalWindowDisabler). The keyboard
// focus starts on the default button; Tab and the Right and Down arrows move
// it to the next button, Shift+Tab and the Left and Up arrows to the one
// before (round the row), and the focused button shows a focus frame.
// Return and Space press the focused button, Escape (and the window's close
// button) answers Cancel or No (OK for a box with OK alone); a click answers
// with the button under it.
// Without a display a box answers as if Escape had been pressed.
//
// Threads: the user-interface thread; each call returns when the box is
// closed.
void showMessageBox(WindowHandle owner, const String& caption, const String& text, bool systemModal,
                    MessageIcon icon);
// True when the user chose Retry.
bool askRetryCancel(WindowHandle owner, const String& caption, const String& text, bool secondIsDefault,
                    bool systemModal, MessageIcon icon);
// True when the user chose Yes.
bool askYesNo(WindowHandle owner, const String& caption, const String& text, bool secondIsDefault,
              bool systemModal, MessageIcon icon);

// Runs one box and answers its return code.
std::int32_t runMessageBox(const MessageBoxRequest& request);

// Scripted answers in place of the box (tests, automation): the function
// answers a return code, or nothing to show the box after all. An empty
// function removes it.
using MessageBoxScript = std::function<std::optional<std::int32_t>(const MessageBoxRequest& request)>;
void setMessageBoxScript(MessageBoxScript script);

} // namespace UI::Native
