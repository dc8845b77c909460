/*
 * Loads a test automation library, has it create an RPC server and passes calls on to that server.
 * start() checks the library's version before asking for the server, then tries a range of ports
 * and registers the request handlers. From then on the AutomationServer object owns both the
 * library handle and the server.
 */
#include "console/automation/AutomationServer.h"

#include "console/automation/RPCServer.h"
#include "console/automation/RequestHandlers.h"

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "platform/DynamicLoader.h"

namespace TestAutomation {

namespace {

void showAutomationBox(const char* caption, const String& text) {
    UI::Native::showMessageBox(0, String(caption), text, false, UI::Native::MessageIcon::Information);
}

} // namespace

std::unique_ptr<AutomationServer> AutomationServer::start(const String& serverName,
                                                          const std::string& libraryPath) {
    void* library = Platform::openOwnedLibrary(libraryPath);
    if (!library)
        return nullptr;

    const auto versionOf =
        reinterpret_cast<RPCServerVersionFunction>(Platform::librarySymbol(library, kRPCServerVersionExport));
    // A library without the version export counts as version 0.
    const std::int32_t version = versionOf ? versionOf() : 0;
    if (version < kRequiredRPCServerVersion) {
        showAutomationBox("KvTestAutomation Error",
                          String("Unsupported KvTestAutomation DLL version: %1.  Requires %2 or higher\n")
                              .args({String::number(version), String::number(kRequiredRPCServerVersion)}));
        Platform::closeLibrary(library);
        return nullptr;
    }

    const auto create =
        reinterpret_cast<RPCServerCreateFunction>(Platform::librarySymbol(library, kRPCServerCreateExport));
    RPCServer* server = create ? create() : nullptr;
    if (!server) {
        Platform::closeLibrary(library);
        return nullptr;
    }
    std::unique_ptr<AutomationServer> automation(new AutomationServer(library, server));

    for (std::uint32_t port = kFirstPort; port < kFirstPort + kPortCount; ++port) {
        // The first port on which the server's start() returns 0 is kept, and the handlers are
        // registered only then.
        if (server->start(serverName.c_str(), port) == 0) {
            automation->m_port = port;
            registerRequestHandlers(*server);
            return automation;
        }
    }
    // With no port to be had the object is still returned, so a non-null result does not prove
    // that a server is listening.
    showAutomationBox("KvTestAutomation Message", String("Failed to start server!"));
    return automation;
}

AutomationServer::AutomationServer(void* library, RPCServer* server)
    : m_library(library)
    , m_server(server) {}

AutomationServer::~AutomationServer() {
    // The server's code lies in the library, so it has to be destroyed before the library is
    // closed.
    m_server->destroy(1);
    Platform::closeLibrary(m_library);
}

void AutomationServer::poll() {
    m_server->poll();
}

void AutomationServer::reportDialog(const String& caption, const String& text) {
    m_server->reportDialog(caption.c_str(), text.c_str(), "Buttons");
}

String AutomationServer::logEvent(const String& category, const String& text, std::uint32_t value) {
    const char* answer = m_server->logEvent(category.c_str(), text.c_str(), value);
    // The server may answer with a different text; without an answer the caller gets its own back.
    return answer ? String(answer) : text;
}

void AutomationServer::reportWindowEvent(const String& title, const String& name, const String& event) {
    m_server->reportWindowEvent(title.c_str(), name.c_str(), event.c_str());
}

} // namespace TestAutomation
