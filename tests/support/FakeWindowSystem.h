#pragma once

#include "platform/WindowSystem.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// A window system without a display, for host windows tested headless: it
// makes windows (numbered from 0x1000), keeps their places and what was
// presented into them, and records what the toolkit asked of other
// programs' windows. Windows of another program (a host's) are declared
// with addForeignWindow. Nothing is drawn by OpenGL: presentation goes
// through the image surface, whose copies land in screenPixels.
//
// Threads: one test thread, as the real connection's.
class FakeWindowSystem : public Platform::WindowSystem {
public:
    using WindowId = Platform::WindowId;

    struct Press {
        WindowId window;
        std::int32_t x;
        std::int32_t y;
        std::uint32_t state;
    };

    // A window that the toolkit did not make, placed in its parent (the
    // screen when none).
    void addForeignWindow(WindowId window, WindowId parent, Platform::ScreenRect place) {
        m_windows[window] = Record{parent, place, true, {}, {}};
    }
    void setOwner(WindowId window, WindowId owner) { m_owners[window] = owner; }
    bool exists(WindowId window) const { return m_windows.count(window) != 0; }
    // The picture presented into a window of ours, row by row (0 where
    // nothing was presented yet).
    const std::vector<std::uint32_t>& screenPixels(WindowId window) { return m_windows[window].pixels; }
    std::uint32_t screenPixel(WindowId window, std::int32_t x, std::int32_t y) {
        const Record& record = m_windows[window];
        if (x < 0 || y < 0 || x >= record.place.width || y >= record.place.height)
            return 0;
        return record.pixels[static_cast<std::size_t>(y) * record.place.width + x];
    }
    // Every copy into a window: its target rectangle.
    std::vector<std::pair<WindowId, Platform::ScreenRect>> presented;
    std::vector<WindowId> redrawnTrees;
    std::vector<Press> presses;
    std::map<WindowId, std::optional<std::uint8_t>> opacities;
    // The last size limits asked for a window: min width, min height, max
    // width, max height (-1 unset).
    std::map<WindowId, std::array<std::int32_t, 4>> sizeLimits;
    // Window states asked for, and the stacking and state requests in order
    // ("lower 0x1000", "minimize 0x1000", "restore 0x1000").
    std::map<WindowId, bool> maximized;
    std::vector<std::string> requests;
    // What a window manager says of the top-level windows it manages:
    // their state and frame. A window without a state is not managed.
    std::map<WindowId, Platform::ManagedState> managedStates;
    std::map<WindowId, Platform::FrameExtents> frames;
    // What the display answers: its scale and refresh rate.
    float scale = 1.0f;
    std::optional<std::uint32_t> rate;
    // The display makes no window (a parent of a visual it cannot draw in).
    bool refuseWindows = false;

    // ---- WindowSystem ----
    WindowId createWindow(const Platform::WindowOptions& options, EventHandler handler) override {
        if (refuseWindows)
            return 0;
        const WindowId window = m_nextWindow++;
        Record record{options.parent,
                      {options.x, options.y, options.width, options.height},
                      false,
                      std::move(handler),
                      {}};
        record.pixels.assign(static_cast<std::size_t>(std::max(0, options.width)) *
                                 static_cast<std::size_t>(std::max(0, options.height)),
                             0u);
        m_windows[window] = std::move(record);
        if (options.owner)
            m_owners[window] = options.owner;
        return window;
    }
    void destroyWindow(WindowId window) override { m_windows.erase(window); }
    void showWindow(WindowId window, bool) override { m_windows[window].visible = true; }
    void hideWindow(WindowId window) override { m_windows[window].visible = false; }
    void moveResize(WindowId window, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height) override {
        Record& record = m_windows[window];
        record.place = {x, y, width, height};
        record.pixels.assign(
            static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height)), 0u);
    }
    std::optional<Platform::ScreenRect> geometry(WindowId window) override {
        const auto found = m_windows.find(window);
        if (found == m_windows.end())
            return std::nullopt;
        return found->second.place;
    }
    std::optional<Platform::ScreenRect> screenRect(WindowId window) override {
        std::optional<Platform::ScreenRect> place = geometry(window);
        if (!place)
            return std::nullopt;
        for (WindowId parent = m_windows[window].parent; parent && exists(parent);
             parent = m_windows[parent].parent) {
            place->x += m_windows[parent].place.x;
            place->y += m_windows[parent].place.y;
        }
        return place;
    }
    WindowId parentOf(WindowId window) override { return exists(window) ? m_windows[window].parent : 0; }
    void setTitle(WindowId window, const std::string& title) override { m_titles[window] = title; }
    std::string title(WindowId window) override { return m_titles[window]; }
    void setAlwaysOnTop(WindowId, bool) override {}
    void setSizeLimits(WindowId window, std::int32_t minWidth, std::int32_t minHeight, std::int32_t maxWidth,
                       std::int32_t maxHeight) override {
        sizeLimits[window] = {minWidth, minHeight, maxWidth, maxHeight};
    }
    void raise(WindowId) override {}
    void lower(WindowId window) override { requests.push_back("lower " + hex(window)); }
    void setMaximized(WindowId window, bool on) override { maximized[window] = on; }
    void minimize(WindowId window) override { requests.push_back("minimize " + hex(window)); }
    void restore(WindowId window) override { requests.push_back("restore " + hex(window)); }
    std::optional<std::uint32_t> refreshRate(WindowId) override { return rate; }
    std::optional<Platform::ManagedState> managedState(WindowId window) override {
        const auto found = managedStates.find(window);
        return found == managedStates.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<Platform::FrameExtents> frameExtents(WindowId window) override {
        const auto found = frames.find(window);
        return found == frames.end() ? std::nullopt : std::optional(found->second);
    }
    float scaleFactor() override { return scale; }
    void setFocus(WindowId window) override { m_focus = window; }
    WindowId focusedWindow() override { return m_focus; }
    WindowId activeWindow() override { return m_focus; }
    std::optional<std::pair<std::int32_t, std::int32_t>> pointerPosition() override { return std::nullopt; }
    WindowId windowAt(std::int32_t, std::int32_t) override { return 0; }
    Platform::KeyboardState keyboardState() override { return {}; }
    bool grabPointer(WindowId) override { return true; }
    void ungrabPointer() override {}
    void setNamedCursor(WindowId, Platform::CursorName) override {}
    void setBitmapCursor(WindowId, const Platform::CursorBitmap&) override {}
    Platform::ScreenRect screenSize() override { return {0, 0, 1024, 768}; }
    Platform::ScreenRect workArea() override { return {0, 0, 1024, 768}; }
    std::unique_ptr<Platform::GLSurface> createGLSurface(WindowId) override { return nullptr; }
    std::unique_ptr<Platform::ImageSurface> createImageSurface(WindowId window, bool) override {
        return std::make_unique<Surface>(*this, window);
    }
    bool readPixels(WindowId window, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                    std::int32_t& height) override {
        if (!exists(window))
            return false;
        pixels = m_windows[window].pixels;
        width = m_windows[window].place.width;
        height = m_windows[window].place.height;
        return true;
    }
    // The highest window up the parent chain.
    WindowId topLevelOf(WindowId window) override {
        if (!exists(window))
            return 0;
        while (m_windows[window].parent && exists(m_windows[window].parent))
            window = m_windows[window].parent;
        return window;
    }
    WindowId ownerOf(WindowId window) override {
        const auto found = m_owners.find(window);
        return found == m_owners.end() ? 0 : found->second;
    }
    void setWindowOpacity(WindowId window, std::optional<std::uint8_t> alpha) override {
        opacities[window] = alpha;
    }
    void redrawWindowTree(WindowId window) override { redrawnTrees.push_back(window); }
    bool sendLeftButtonPress(WindowId window, std::int32_t x, std::int32_t y, std::uint32_t state) override {
        if (!exists(window))
            return false;
        presses.push_back({window, x, y, state});
        return true;
    }
    void flush() override {}

    // The connection ends as when the display's server goes: every window
    // hears Destroyed, the newest first, and the connection answers lost.
    void loseConnection() {
        lost = true;
        while (!m_windows.empty()) {
            const auto newest = std::prev(m_windows.end());
            Platform::WindowEvent event;
            event.type = Platform::WindowEvent::Destroyed;
            event.window = newest->first;
            const EventHandler handler = std::move(newest->second.handler);
            m_windows.erase(newest);
            if (handler)
                handler(event);
        }
    }
    bool connectionLost() const override { return lost; }
    bool lost = false;

    // Hands an event to the window's handler, as the display would.
    void deliver(const Platform::WindowEvent& event) {
        const auto found = m_windows.find(event.window);
        if (found != m_windows.end() && found->second.handler)
            found->second.handler(event);
    }

private:
    static std::string hex(WindowId window) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
        return text;
    }

    struct Record {
        WindowId parent = 0;
        Platform::ScreenRect place;
        bool visible = false;
        EventHandler handler;
        std::vector<std::uint32_t> pixels;
    };

    class Surface : public Platform::ImageSurface {
    public:
        Surface(FakeWindowSystem& system, WindowId window)
            : m_system(system)
            , m_window(window) {}
        bool put(const std::uint32_t* pixels, std::int32_t stride, std::int32_t, std::int32_t,
                 std::int32_t srcX, std::int32_t srcY, std::int32_t width, std::int32_t height,
                 std::int32_t dstX, std::int32_t dstY) override {
            if (!m_system.exists(m_window))
                return false;
            Record& record = m_system.m_windows[m_window];
            for (std::int32_t j = 0; j < height; ++j) {
                for (std::int32_t i = 0; i < width; ++i) {
                    const std::int32_t x = dstX + i;
                    const std::int32_t y = dstY + j;
                    if (x < 0 || y < 0 || x >= record.place.width || y >= record.place.height)
                        continue;
                    record.pixels[static_cast<std::size_t>(y) * record.place.width + x] =
                        pixels[static_cast<std::size_t>(srcY + j) * stride + srcX + i];
                }
            }
            m_system.presented.push_back({m_window, {dstX, dstY, width, height}});
            return true;
        }
        bool usesSharedMemory() const override { return false; }

    private:
        FakeWindowSystem& m_system;
        WindowId m_window;
    };

    std::map<WindowId, Record> m_windows;
    std::map<WindowId, WindowId> m_owners;
    std::map<WindowId, std::string> m_titles;
    WindowId m_nextWindow = 0x1000;
    WindowId m_focus = 0;
};

} // namespace TestSupport
