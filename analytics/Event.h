#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <map>
#include <memory>
#include <variant>

namespace Analytics {

// One usage report (a hit): an event with a category, an action, a value and
// an optional label, or a screen view whose text value names the screen.
// Custom dimensions 2 to 20 travel with it; dimension 10 is always the moment
// it was made. A plain value: copy it freely, use each copy on one thread.
class Event {
public:
    enum HitType : int { HitType_Event = 0, HitType_ScreenView = 1 };

    // The alternatives keep their order: senders choose the encoding by it.
    using Value = std::variant<int, unsigned int, float, String, bool, std::shared_ptr<Event>>;

    static constexpr unsigned int timeStampDimension = 10;

    // An invalid event, never sent; it exists so that events fit containers.
    Event() = default;
    // Stamps dimension 10 with the current time in UTC, as "%FT%T%z" writes
    // it ("2024-05-01T13:45:00+0000").
    Event(const String& category, const String& action, int hitType, Value value,
          checked_value<String> label = {});

    const String& category() const { return m_category; }
    const String& action() const { return m_action; }
    const Value& value() const { return m_value; }
    int hitType() const { return m_hitType; }
    const std::map<unsigned int, String>& customDimensions() const { return m_customDimensions; }
    const checked_value<String>& label() const { return m_label; }

    // Inserts or replaces one dimension.
    void setCustomDimension(unsigned int number, const String& text);

    // False for an empty action, for a label beside a text value (the text is
    // sent as the label), for a missing nested event, and for nesting deeper
    // than any sender looks (which a cycle of nested events would be).
    bool isValid() const;

private:
    bool isValidAtDepth(unsigned int depth) const;

    String m_category;
    String m_action;
    Value m_value;
    int m_hitType = HitType_Event;
    bool m_valid = false;
    std::map<unsigned int, String> m_customDimensions;
    checked_value<String> m_label;
};

} // namespace Analytics
