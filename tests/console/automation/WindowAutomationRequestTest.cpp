/*
 * Runs the handler registered as "windowAutomationRequest" against a real slider and checks the
 * coordinates it replies with. The fixture switches automation on with a listener that does
 * nothing and adds a slider with a known mapping from value to point. A test passes its fields to
 * ask, which wraps them in a FieldRequest, calls the handler and returns the TextReply that
 * collected the answer.
 */
#include "console/automation/RequestHandlers.h"

#include "Canvas/UI/CanvasFixture.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/TestAutomation.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::Contains;

// A server that is only there: automation counts as on.
class SilentListener : public TestAutomation::Listener {
public:
    void poll() override {}
    void reportDialog(const String&, const String&) override {}
    String logEvent(const String& category, const String&, std::uint32_t) override { return category; }
    void reportWindowEvent(const String&, const String&, const String&) override {}
};

// A request of text fields, as the library hands it over.
class FieldRequest : public TestAutomation::RPCRequest {
public:
    explicit FieldRequest(std::map<std::string, std::string> fields)
        : m_fields(std::move(fields)) {}
    const char* getString(const char* field) override {
        const auto it = m_fields.find(field);
        // Null marks a field that was not sent, as distinct from one sent empty. The returned
        // pointer leads into m_fields, so it is valid only while this request lives.
        return it == m_fields.end() ? nullptr : it->second.c_str();
    }
    bool getBool(const char*) override { return false; }

private:
    std::map<std::string, std::string> m_fields;
};

// Every value of a reply as "name=value", in order.
class TextReply : public TestAutomation::RPCReply {
public:
    void setBool(bool value, const char* field) override { add(field, value ? "true" : "false"); }
    void setInt(std::int32_t value, const char* field) override { add(field, std::to_string(value)); }
    // std::to_string writes six decimals, so 25.0 sent through here would read "25.000000" and not
    // match the "x=25" the test looks for.
    void setDouble(double value, const char* field) override { add(field, std::to_string(value)); }
    void setString(const char* value, const char* field) override { add(field, value); }
    void setError(const char* message) override { error = message; }
    // The error text doubles as the flag, so an error reported with an empty message counts as
    // none.
    bool hasError() override { return !error.empty(); }

    std::vector<std::string> values;
    std::string error;

private:
    void add(const char* field, const std::string& value) {
        values.push_back(std::string(field) + "=" + value);
    }
};

// A slider that places its values on the track: x = value * 100.
class PlacingSlider : public UI::Slider {
public:
    using UI::Slider::Slider;
    UI::Point pointForValue(double value) override { return UI::Point{int(value * 100.0), 3}; }
};

class WindowAutomationRequestTest : public UITest::CanvasFixture {
protected:
    WindowAutomationRequestTest() {
        // The automation state lives outside the fixture, so it is reset here and again in the
        // destructor to keep tests from affecting one another.
        TestAutomation::reset();
        TestAutomation::setServerStarter([](const String&) { return std::make_unique<SilentListener>(); });
        TestAutomation::enable("PLG:Test");
        TestAutomation::setCanvas(canvas.get());
        // Only its presence is checked by this request.
        TestAutomation::setMainPluginWindow(reinterpret_cast<UI::MainPluginWindow*>(&mainWindowStandIn));
        // The slider's readout measures its text: real fonts in place of
        // the fixture's tokens.
        const auto font = std::make_shared<UI::Font>(*canvas, UI::FontSpec("Sans", 12.0f, 1));
        for (unsigned int index : {0u, 1u, 2u})
            canvas->setFont(index, font);
        new PlacingSlider(frame(), nullptr, "Level", 0);
    }
    ~WindowAutomationRequestTest() override { TestAutomation::reset(); }

    TextReply ask(std::map<std::string, std::string> fields) {
        FieldRequest request(std::move(fields));
        TextReply reply;
        // If no entry has this name the reply stays empty, with no error set. A test therefore has
        // to check for expected values too, not just for an empty error.
        for (const TestAutomation::RequestHandler& entry : TestAutomation::requestHandlers()) {
            if (std::string(entry.name) == "windowAutomationRequest")
                entry.handler(&request, nullptr, &reply, nullptr);
        }
        return reply;
    }

    // Lends its address as a non-null main window pointer. It is no such window, so nothing may be
    // read through that pointer.
    int mainWindowStandIn = 0;
};

// The slider reads the value it is asked about from the request's "fValue".
TEST_F(WindowAutomationRequestTest, TheWidgetsQueryReadsTheRequestsValue) {
    struct Case {
        std::map<std::string, std::string> extra;
        const char* x;
    };
    // The value 0.25 gives 0.25 * 100 = 25, and 2 gives 200, so values above 1 are not capped.
    // Without "fValue" the value counts as 0.
    const Case cases[] = {
        {{{"fValue", "0.25"}}, "x=25"},
        {{{"fValue", "2"}}, "x=200"},
        {{}, "x=0"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> fields{{"widget", "Level"}, {"request", "GetMouseCoordFromValue"}};
        // Inserting into a map does not replace existing keys, so an extra field can add to the
        // two fixed ones but not override them.
        fields.insert(c.extra.begin(), c.extra.end());
        const TextReply reply = ask(fields);
        SCOPED_TRACE(c.x);
        EXPECT_EQ(reply.error, "");
        EXPECT_THAT(reply.values, Contains(c.x));
        EXPECT_THAT(reply.values, Contains("y=3"));
    }
}

} // namespace
