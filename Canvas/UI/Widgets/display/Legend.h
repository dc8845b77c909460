#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamMemory;
}

namespace UI {

class Text;

// A one-row key of colours: each item a small swatch with a text label
// beside it (before it by default, "Place Text on Left"), laid out left to
// right; the legend sizes itself to its items. Each item has an on/off
// switch (on: a filled swatch in a black outline; off: a white outline
// only) whose change repaints the legend. A press reports the item it hit
// through itemClicked.
//
// Created disabled, so presses reach it only once its owner enables it.
// Items are only added, never removed.
//
// User-interface thread only.
class Legend : public Window {
public:
    static constexpr int kSwatchWidth = 15;
    static constexpr int kSwatchHeight = 4;
    static constexpr int kSwatchGap = 8;

    Legend(Frame& frame, Window* parent, const String& name);
    ~Legend() override;

    // The index of the item hit.
    Signal<unsigned int> itemClicked;

    // Label in opaque light grey when no colour is given.
    void addItem(std::uint32_t swatchColor, const String& label,
                 checked_value<std::uint32_t> labelColor = {});

    std::size_t itemCount() const { return m_items.size(); }
    // The item's on/off switch (starts on); null past the end.
    std::shared_ptr<Controller::BoolParamMemory> itemSwitch(std::size_t index) const;
    // Null past the end.
    Text* itemLabel(std::size_t index) const;
    // Empty past the end and before the first layout.
    Rect swatchRect(std::size_t index) const;
    // The width the last layout needed.
    int contentWidth() const { return m_contentWidth; }

    void layoutItems();

    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;

private:
    struct Item {
        Controller::BoolParamMemory* onOff;
        std::uint32_t color;
        Text* label;
        Rect swatch;
    };

    bool textOnLeft() const;
    void fillSwatch(DrawContext& dc, const Item& item);

    std::uint32_t m_background = 0;
    std::vector<std::shared_ptr<Controller::BoolParamMemory>> m_switches;
    std::vector<Item> m_items;
    int m_contentWidth = 0;
};

} // namespace UI
