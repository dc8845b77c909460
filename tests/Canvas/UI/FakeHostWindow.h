#pragma once

#include "RecordingDrawContext.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace UITest {

// A host window without a native window behind it. It owns its frame as a
// real one does, keeps one canvas-update request pending at a time (the
// coalescing the native host does) and records what the toolkit asked of it.
// open() or create() gives it a native handle and attaches its own recording
// draw context.
class FakeHostWindow : public UI::Native::HostWindow {
public:
    FakeHostWindow(UI::Canvas& canvas, const String& name, const UI::Rect& rect = UI::Rect(0, 199, 0, 99))
        : name(name)
        , m_frame(std::make_unique<UI::Frame>(canvas, UI::Point{}, name + " Frame", rect)) {
        m_frame->setHostWindow(this);
    }
    // The frame goes while this object is still whole, as in the real host.
    ~FakeHostWindow() override { m_frame.reset(); }

    // Gives the host a native window and attaches the frame.
    void open() {
        static UI::Native::WindowHandle nextHandle = 100;
        m_native = nextHandle++;
        m_frame->attachHostWindow(m_native, &drawContext);
    }
    // The native window goes with a lost connection to the display, as if
    // destroyed from outside.
    void loseNativeWindow() {
        m_frame->attachHostWindow(0, nullptr);
        m_native = 0;
        visible = false;
    }
    // The pending canvas update arrives.
    void deliverUpdate() {
        updatePending = false;
        m_frame->paint(true);
    }

    UI::Frame* frame() override { return m_frame.get(); }
    UI::Native::WindowHandle nativeWindow() const override { return m_native; }

    void create(UI::Native::WindowHandle owner, UI::Native::WindowHandle parent, const String& title,
                const UI::Rect& rect, bool, bool show, const UI::Native::WindowStyleFlags& style,
                bool) override {
        createdTitle = title;
        createdRect = rect;
        createdStyle = style;
        createdParent = parent;
        createdOwner = owner;
        open();
        if (show)
            this->show(true);
    }
    void createWithSavedGeometry(UI::Native::WindowHandle owner, UI::Native::WindowHandle parent,
                                 const String& title, const UI::Rect& defaultRect, bool, bool show,
                                 const UI::Native::WindowStyleFlags& style, bool, bool) override {
        savedGeometry = true;
        create(owner, parent, title, defaultRect, false, show, style, false);
    }

    bool isVisible() const override { return visible; }
    void show(bool activate) override {
        visible = true;
        events.push_back(activate ? "show" : "showWithoutActivating");
    }
    void hide() override {
        visible = false;
        events.push_back("hide");
    }
    void setWindowRect(const UI::Rect& rect) override { windowRect = rect; }
    void setMinimumClientSize(checked_value<int> width, checked_value<int> height) override {
        minimumWidth = width;
        minimumHeight = height;
    }
    void setAuxFlag(bool on) override { auxFlag = on; }
    bool isEmbedded() const override { return embedded; }
    float scaleFactor() const override { return scale; }
    bool isUnderCursor() const override { return underCursor; }
    void requestCanvasUpdate() override {
        ++updateRequests;
        if (!updatePending) {
            updatePending = true;
            ++updatesPosted;
        }
    }
    void forgetCanvasUpdateRequest() override {
        updatePending = false;
        ++forgottenRequests;
    }
    void dirtyRectAdded(const UI::Rect& rect) override { dirtyHooks.push_back(rect); }
    void setAcceptedDropFormats(const std::set<String>& formats) override { dropFormats = formats; }
    void markAsPopup() override { popup = true; }
    void raise() override {
        visible = true;
        events.push_back("raise");
    }
    void close() override {
        if (closePending)
            return;
        closePending = true;
        events.push_back("close");
    }
    bool isClosePending() const override { return closePending; }
    // The posted close request arrives: the native window goes.
    void deliverClose() {
        closePending = false;
        visible = false;
    }

    RecordingDrawContext drawContext;
    String name;
    std::vector<std::string> events;
    int updateRequests = 0;
    int updatesPosted = 0;
    bool updatePending = false;
    int forgottenRequests = 0;
    std::vector<UI::Rect> dirtyHooks;
    bool visible = false;
    UI::Rect windowRect;
    checked_value<int> minimumWidth;
    checked_value<int> minimumHeight;
    bool auxFlag = true;
    bool embedded = false;
    float scale = 1.0f;
    bool underCursor = false;
    std::set<String> dropFormats;
    String createdTitle;
    UI::Rect createdRect;
    UI::Native::WindowStyleFlags createdStyle{};
    UI::Native::WindowHandle createdParent = 0;
    UI::Native::WindowHandle createdOwner = 0;
    bool savedGeometry = false;
    bool popup = false;
    bool closePending = false;

private:
    std::unique_ptr<UI::Frame> m_frame;
    UI::Native::WindowHandle m_native = 0;
};

} // namespace UITest
