/*
 * Builds usage events and decides whether they are fit to send. Construction marks the event valid
 * and stamps it, so a queued hit keeps the time it was made rather than the time it was sent.
 * Validity is checked on request, down through nested events.
 */
#include "analytics/Event.h"

#include "kvbase/util/Time.h"

#include <ctime>

namespace Analytics {
namespace {

// Far beyond the two levels a hit encodes; only a cycle gets here.
constexpr unsigned int maximumNesting = 16;

// If the time cannot be converted or formatted, the stamp is an empty text and the event stays
// valid.
String timeStamp() {
    const std::time_t now = static_cast<std::time_t>(Util::calendarTime());
    std::tm calendar{};
    if (!::gmtime_r(&now, &calendar))
        return String("");
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%FT%T%z", &calendar);
    return String(std::string(text, length));
}

} // namespace

Event::Event(const String& category, const String& action, int hitType, Value value,
             checked_value<String> label)
    : m_category(category)
    , m_action(action)
    , m_value(std::move(value))
    , m_hitType(hitType)
    , m_valid(true)
    , m_label(std::move(label)) {
    setCustomDimension(timeStampDimension, timeStamp());
}

void Event::setCustomDimension(unsigned int number, const String& text) {
    m_customDimensions[number] = text;
}

bool Event::isValid() const {
    return isValidAtDepth(0);
}

// Each nested event must pass the same checks as the outer one. An event that contains itself is
// followed to depth 16 and then refused, so the recursion ends.
bool Event::isValidAtDepth(unsigned int depth) const {
    if (m_action.isEmpty() || !m_valid)
        return false;
    if (m_label.valid && std::holds_alternative<String>(m_value))
        return false;
    if (const auto* nested = std::get_if<std::shared_ptr<Event>>(&m_value)) {
        if (!*nested || depth >= maximumNesting)
            return false;
        return (*nested)->isValidAtDepth(depth + 1);
    }
    return true;
}

} // namespace Analytics
