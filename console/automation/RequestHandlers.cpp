/*
 * Answers the automation library's requests by finding a widget on the canvas or asking the main
 * plug-in window, and writes the results into the reply. The handlers are plain functions in a
 * table that registerRequestHandlers passes to the server, which later calls them from poll. Each
 * wraps its work in handle, or in handleWidget when the request names a widget; these make the
 * common checks, run the handler's lambda and turn exceptions into reply errors. No widget is
 * remembered between requests: the scope and the search start anew each time.
 */
#include "console/automation/RequestHandlers.h"

#include "console/automation/RPCReplyDictionary.h"
#include "console/automation/WidgetPath.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/TestAutomation.h"
#include "Canvas/UI/Widgets/buttons/OnOffButton.h"
#include "Canvas/UI/Widgets/buttons/PushButton.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/lists/ListBoxItem.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "console/ConsoleCommandManager.h"
#include "kvbase/util/ConfigFile.h"
#include "platform/ThreadCancellation.h"
#include "plugincore/ui/MainPluginWindow.h"

#include <array>
#include <exception>
#include <vector>

namespace TestAutomation {

namespace {

// The date and branch the plug-in information names.
constexpr std::int32_t kCodeModDate = 20130823;
constexpr const char* kCodeBranch = "qx3";

// Console commands that crash the host or write files, refused unless the
// developer setting allows them.
constexpr std::array<const char*, 3> kGuardedCommands{"crash2001", "crash2002", "resourcedir"};

// A missing field reads as an empty string here, so callers cannot tell it from a field sent
// empty. windowQueryArguments asks the request directly to keep that difference.
String requestText(RPCRequest& request, const char* field) {
    const char* text = request.getString(field);
    return String(text ? text : "");
}

// Where a point of the window (its own coordinates) is on the screen.
UI::Point screenPositionOf(const WidgetPath& found, const UI::Window& window, UI::Point point = {}) {
    // The window's position is added first because frameToScreen takes frame coordinates: a window
    // at (100, 40) and the point (30, 2) give (130, 42) before the conversion.
    const UI::Point inFrame = window.framePosition();
    return found.frame->frameToScreen(UI::Point{inFrame.x + point.x, inFrame.y + point.y});
}

// What every handler needs; null members after an error in the reply.
struct HandlerScope {
    UI::Canvas* canvas = nullptr;
    UI::MainPluginWindow* window = nullptr;

    // The canvas is looked up first, so when both are missing the reply names the canvas.
    explicit HandlerScope(RPCReply& reply) {
        canvas = registeredCanvas();
        if (!canvas) {
            reply.setError("m_pCanvas is NULL");
            return;
        }
        window = registeredMainPluginWindow();
        if (!window) {
            // Clearing the canvas as well leaves the two members either both set or both null once
            // the constructor ends.
            canvas = nullptr;
            reply.setError("m_pAppMainWin is NULL");
        }
    }
    bool ok() const { return canvas && window; }

    // The widget the request's "widget" field names, with "hierarchy" in the
    // reply; nothing after the error "Widget not found".
    WidgetPath findWidget(RPCRequest& request, RPCReply& reply) const {
        // An absent "widget" field becomes an empty path, for which find returns nothing, so it
        // ends in the same error as an unknown name.
        const WidgetPath found = WidgetPath::find(*canvas, requestText(request, "widget"));
        if (!found.widget) {
            reply.setError("Widget not found");
            return {};
        }
        // Written as soon as the widget is found, so it precedes the handler's own values and is
        // set even when the handler then reports an error.
        reply.setString(found.hierarchy().c_str(), "hierarchy");
        return found;
    }
};

// The fields of a request the library passed none for.
class NoFields final : public RPCRequest {
public:
    // Null and false are what RPCRequest answers for an absent field, so handlers need no separate
    // path for a null request.
    const char* getString(const char*) override { return nullptr; }
    bool getBool(const char*) override { return false; }
};

// Runs body(scope, request) once the common checks pass; an exception
// becomes the reply's error.
template <typename Body>
void handle(const char* name, RPCRequest* request, RPCReply* reply, Body body) {
    // Without a reply there is nowhere to report anything, and an error already in the reply is
    // kept rather than overwritten.
    if (!reply || reply->hasError())
        return;
    // The scope is built inside the try, so an exception from the lookups is reported like one
    // from the body. The forced unwinding of a cancelled thread also enters the catch-all and must
    // go on from there, since glibc ends the process when it is swallowed.
    try {
        const HandlerScope scope(*reply);
        if (!scope.ok())
            return;
        NoFields none;
        body(scope, request ? *request : static_cast<RPCRequest&>(none));
    } catch (const std::exception& error) {
        reply->setError((String(name) + String(" failed: ") + String(error.what())).c_str());
    } catch (...) {
        // A box the request opened, whose thread the host cancelled.
        if (Platform::unwindingFromCancellation())
            throw;
        reply->setError((String(name) + String(" failed")).c_str());
    }
}

// The same for a request about the widget its "widget" field names:
// body(scope, request, widget).
template <typename Body>
void handleWidget(const char* name, RPCRequest* request, RPCReply* reply, Body body) {
    // The lambda may dereference reply because handle has already returned for a null one.
    // Capturing by reference holds because handle runs the lambda before it returns.
    handle(name, request, reply, [&](const HandlerScope& scope, RPCRequest& fields) {
        // When nothing is found, findWidget has already set the error and the body is skipped.
        const WidgetPath found = scope.findWidget(fields, *reply);
        if (found.widget)
            body(scope, fields, found);
    });
}

void appAutomationRequest(RPCRequest* request, void*, RPCReply* reply, void*) {
    // Past the common checks this request has a single answer, the error, whatever its fields
    // hold.
    handle("appAutomationRequest", request, reply, [&](const HandlerScope&, RPCRequest&) {
        reply->setError("No ApplicationMainWindow has been registered");
    });
}

// The fields a window's query may read, as "name=value" arguments: the
// library's request cannot list the fields it holds. A slider's
// "GetMouseCoordFromValue" reads "fValue".
std::vector<String> windowQueryArguments(RPCRequest& request) {
    // An absent field adds no argument, while one sent empty adds "fValue=". A field holding "0.5"
    // gives the one string "fValue=0.5". Another field reaches the widget only once its name is in
    // the list below.
    std::vector<String> arguments;
    for (const char* field : {"fValue"}) {
        if (const char* text = request.getString(field))
            arguments.push_back(String(field) + String("=") + String(text));
    }
    return arguments;
}

void windowAutomationRequest(RPCRequest* request, void*, RPCReply* reply, void*) {
    handleWidget("windowAutomationRequest", request, reply,
                 [&](const HandlerScope&, RPCRequest& fields, const WidgetPath& found) {
                     // The dictionary holds just a reference to the reply, so the widget's values
                     // land there at once and nothing has to be copied over afterwards.
                     RPCReplyDictionary dictionary(*reply);
                     found.widget->answerAutomationQuery(requestText(fields, "request"),
                                                         windowQueryArguments(fields), dictionary);
                 });
}

void pluginAutomationRequest(RPCRequest* request, void*, RPCReply* reply, void*) {
    handle("pluginAutomationRequest", request, reply, [&](const HandlerScope& scope, RPCRequest& fields) {
        RPCReplyDictionary dictionary(*reply);
        // The query goes to the window without a widget. Its result is written last, after
        // whatever the window itself put into the reply.
        const bool handled = scope.window->getPluginInfo(requestText(fields, "req"), nullptr, dictionary);
        reply->setBool(handled, "Handled");
    });
}

void dualListBoxEnsureVis(RPCRequest* request, void*, RPCReply* reply, void*) {
    handleWidget(
        "dualListBoxEnsureVis", request, reply,
        [&](const HandlerScope& scope, RPCRequest& fields, const WidgetPath& found) {
            // The side and the item travel inside the query text: leftSide true with the item
            // "Piano" gives "EnsureVisible:L:Piano". An absent leftSide reads as false and so
            // means "R".
            const String side(fields.getBool("leftSide") ? "L" : "R");
            const String text = String("EnsureVisible:%1:%2").args({side, requestText(fields, "item")});
            RPCReplyDictionary dictionary(*reply);
            scope.window->getPluginInfo(text, found.widget, dictionary);
        });
}

bool crashCommandsEnabled() {
    using ConsoleCommand::Manager;
    return Util::ConfigFile(String(Manager::kMakerKeyPath)).getBool(String(Manager::kEnableCrashCommands), false);
}

void executeConsoleCommand(RPCRequest* request, void*, RPCReply* reply, void*) {
    handle("executeConsoleCommand", request, reply, [&](const HandlerScope& scope, RPCRequest& fields) {
        const String line = requestText(fields, "command");
        const std::vector<String> words = line.split(' ');
        // The first word is lowered because the guarded names are in lower case: "Crash2001 now"
        // is compared as "crash2001". An empty word list gives an empty command, which equals none
        // of them.
        const String command = words.empty() ? String("") : words.front().toLower();
        for (const char* guardedName : kGuardedCommands) {
            // The name is tested first, so the setting is read only for a guarded command.
            if (command == guardedName && !crashCommandsEnabled()) {
                reply->setError(String("\"%1\" is not run for test automation unless the developer setting "
                                       "EnableCrashCommands is on")
                                    .arg(command)
                                    .c_str());
                return;
            }
        }
        // The window gets the line as it was sent, with its case and arguments; the lowered word
        // served only the comparison.
        scope.window->executeConsoleCommand(line);
    });
}

void fileExplorerViewEnsureVis(RPCRequest* request, void*, RPCReply* reply, void*) {
    handleWidget("fileExplorerViewEnsureVis", request, reply,
                 [&](const HandlerScope&, RPCRequest& fields, const WidgetPath& found) {
                     // The path may name a widget of another class, so the cast decides whether
                     // there is a list to search at all.
                     auto* list = dynamic_cast<UI::ListBox*>(found.widget);
                     if (!list) {
                         reply->setError("fileExplorerViewEnsureVis could not find the right control");
                         return;
                     }
                     const String item = requestText(fields, "item");
                     // The loop does not stop at the first match: selectItem is called for each
                     // row with this text, and last ends as the one with the highest index, whose
                     // position is answered.
                     UI::ListBoxItem* last = nullptr;
                     for (unsigned int i = 0; i < list->itemCount(); ++i) {
                         if (list->getItemText(i) != item)
                             continue;
                         list->selectItem(i, true);
                         last = list->getItem(i);
                     }
                     if (!last) {
                         reply->setError(String("ListBox could not find ListItem '%1'").arg(item).c_str());
                         return;
                     }
                     // The point lies at half the item's width and 2 below its top edge, so an
                     // item 60 wide gives (30, 2) in its own coordinates.
                     const UI::Point screen = screenPositionOf(found, *last, UI::Point{last->width() / 2, 2});
                     reply->setInt(screen.x, "x");
                     reply->setInt(screen.y, "y");
                 });
}

// "classname", and what the widget's class adds.
void addClassInfo(const HandlerScope& scope, const WidgetPath& found, RPCReply& reply) {
    // The casts are tried in order and the first that succeeds decides, so a class derived from
    // another in this chain has to be tested before its base.
    UI::Window& widget = *found.widget;
    RPCReplyDictionary dictionary(reply);
    if (auto* onOff = dynamic_cast<UI::OnOffButton*>(&widget)) {
        reply.setString("class UI::OnOffButton *", "classname");
        reply.setBool(onOff->isOn(), "isOn");
        // The window adds what it knows about this widget after the fields set here.
        scope.window->getPluginInfo(String("GetInfo"), &widget, dictionary);
    } else if (auto* push = dynamic_cast<UI::PushButton*>(&widget)) {
        reply.setString("class UI::PushButton *", "classname");
        reply.setBool(push->isPressed, "isPressed");
        scope.window->getPluginInfo(String("GetInfo"), &widget, dictionary);
    } else if (auto* text = dynamic_cast<UI::Text*>(&widget)) {
        reply.setString("class UI::Text *", "classname");
        reply.setString(text->text().c_str(), "text");
    } else if (auto* edit = dynamic_cast<UI::Edit*>(&widget)) {
        reply.setString("class UI::Edit *", "classname");
        reply.setString(edit->getText().c_str(), "text");
    } else if (auto* combo = dynamic_cast<UI::ComboBox*>(&widget)) {
        reply.setString("class UI::ComboBox *", "classname");
        reply.setString(combo->labelText().c_str(), "label");
        // The entries all go under the one name "item"; the reply keeps them in list order, so the
        // tool can count them and read their positions.
        for (unsigned int i = 0; i < combo->itemCount(); ++i)
            reply.setString(combo->itemText(i).c_str(), "item");
        reply.setString(combo->selectedText().c_str(), "caption");
        // "caption" is written whether or not something is selected, so "selectedItem" is the
        // field that tells the two cases apart.
        const bool selected = combo->selectedIndex().valid;
        reply.setString(selected ? combo->selectedText().c_str() : "<no item selected>", "selectedItem");
        reply.setInt(combo->labelGap, "labelSpacing");
    } else if (dynamic_cast<UI::ScrollView*>(&widget)) {
        reply.setString("ScrollView", "classname");
        scope.window->getPluginInfo(String("GetInfo"), &widget, dictionary);
    } else {
        // A widget that matched no cast is still answered, with this general name and without
        // further class fields.
        reply.setString("class UI::Window *", "classname");
    }
}

void getWidgetInfo(RPCRequest* request, void*, RPCReply* reply, void*) {
    handleWidget("getWidgetInfo", request, reply,
                 [&](const HandlerScope& scope, RPCRequest&, const WidgetPath& found) {
                     const UI::Window& widget = *found.widget;
                     // Its rectangle on the screen, in the screen's pixels.
                     const UI::Rect screen = found.frame->frameToScreen(widget.frameRect());
                     reply->setInt(screen.left, "x");
                     reply->setInt(screen.top, "y");
                     reply->setInt(static_cast<std::int32_t>(screen.width()), "width");
                     reply->setInt(static_cast<std::int32_t>(screen.height()), "height");
                     reply->setBool(widget.isVisible(), "visible");
                     reply->setBool(widget.isEnabled(), "enabled");
                     reply->setBool(widget.isFocused(), "focus");
                     // The fields common to all widgets come first, then those that depend on the
                     // class.
                     addClassInfo(scope, found, *reply);
                 });
}

void getMenuBarInfo(RPCRequest* request, void*, RPCReply* reply, void*) {
    // The body is empty, so a successful reply carries no values; only the common checks can put
    // an error into it.
    handle("getMenuBarInfo", request, reply, [](const HandlerScope&, RPCRequest&) {});
}

void getPluginInfo(RPCRequest* request, void*, RPCReply* reply, void*) {
    handle("getPluginInfo", request, reply, [&](const HandlerScope& scope, RPCRequest&) {
        reply->setInt(kCodeModDate, "CodeModDate");
        reply->setString(kCodeBranch, "CodeBranch");
        RPCReplyDictionary dictionary(*reply);
        scope.window->getPluginInfo(String("GetPluginInfo"), nullptr, dictionary);
    });
}

void getMetaDataTags(RPCRequest* request, void*, RPCReply* reply, void*) {
    handle("getMetaDataTags", request, reply, [&](const HandlerScope& scope, RPCRequest&) {
        // The reply keeps several values under one name, so "none" stays in it even when the
        // window adds tags of its own.
        reply->setString("none", "tags");
        RPCReplyDictionary dictionary(*reply);
        scope.window->getPluginInfo(String("GetMetaDataTags"), nullptr, dictionary);
    });
}

// Each name is repeated in its handler's call to handle or handleWidget, which uses it in error
// texts, so a rename has to change both places.
constexpr RequestHandler kRequestHandlers[] = {
    {"appAutomationRequest", &appAutomationRequest},
    {"windowAutomationRequest", &windowAutomationRequest},
    {"pluginAutomationRequest", &pluginAutomationRequest},
    {"dualListBoxEnsureVis", &dualListBoxEnsureVis},
    {"executeConsoleCommand", &executeConsoleCommand},
    {"fileExplorerViewEnsureVis", &fileExplorerViewEnsureVis},
    {"getWidgetInfo", &getWidgetInfo},
    {"getMenuBarInfo", &getMenuBarInfo},
    {"getPluginInfo", &getPluginInfo},
    {"getMetaDataTags", &getMetaDataTags},
};

} // namespace

std::span<const RequestHandler> requestHandlers() {
    // The table has static storage, so the span outlives the call.
    return kRequestHandlers;
}

void registerRequestHandlers(RPCServer& server) {
    for (const RequestHandler& entry : kRequestHandlers)
        server.registerHandler(entry.name, entry.handler);
}

} // namespace TestAutomation
