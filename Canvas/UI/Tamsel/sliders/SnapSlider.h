#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Tamsel/sliders/Slider.h"
#include "Canvas/UI/Widgets/common/ParamView.h"

#include "kvbase/util/Signal.h"

#include <cstdint>
#include <vector>

namespace UI::Tamsel {

// A family slider whose handle rests on evenly spaced steps, one per value
// of an enum parameter, each with a label under it. Drags, clicks, the
// arrow keys (37-40) and the wheel (a step per 60 units gathered) move
// between steps and write the step's value; the parameter's changes move the
// handle. Alt and a click or a double click return to the default step,
// Shift and a click to the previous one.
//
// The labels sit in the slider's parent; the slider deletes them.
//
// User-interface thread only.
class SnapSlider : public Slider, public ParamView<unsigned int> {
public:
    SnapSlider(Frame& frame, Window* parent, const String& name, int orientation,
               const std::vector<String>& labels, Controller::EnumParam* param);
    ~SnapSlider() override;

    Signal<unsigned int> indexChanged;

    void setIndex(unsigned int index, bool notify);
    unsigned int currentIndex() const { return m_currentIndex; }
    unsigned int previousIndex() const { return m_previousIndex; }
    std::int32_t defaultIndex() const { return m_defaultIndex; }
    std::int32_t wheelAccumulator() const { return m_wheelAccumulator; }
    std::size_t labelCount() const { return m_labels.size(); }
    Text* labelAt(std::size_t index) const { return m_labels[index]; }
    void layoutLabels();

    void setParam(Controller::EnumParam* param) override;
    void paramChanged() override;
    void valueChanged(unsigned int value) override;

    void drawGrooveDecorations(DrawContext& dc) override;
    void shown() override;
    void hidden() override;
    void geometryChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;

private:
    Text* makeLabel(unsigned int index, const String& text);
    unsigned int stepCount() const;
    void stepUp();
    void stepDown();
    void snapToNearest();
    void announceStep();

    bool m_grabbed = false;
    std::vector<OwnedPart<Text>> m_labels;
    unsigned int m_currentIndex = 0;
    std::int32_t m_defaultIndex = 0;
    unsigned int m_previousIndex = 0;
    String m_labelPrefix;
    bool m_hasParam = false;
    std::int32_t m_wheelAccumulator = 0;
};

} // namespace UI::Tamsel
