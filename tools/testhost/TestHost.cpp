#include "TestHost.h"

#include "platform/DynamicLoader.h"
#include "platform/RunLoop.h"
#include "platform/SystemInfo.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

namespace TestHost {

namespace {

constexpr std::int32_t kApi = 1079;
constexpr char kHostName[] = "testhost";
constexpr float kHostVersion = 1.0f;

using RunLoopGetFd = int (*)();
using RunLoopRunDue = int (*)();

const char* const kUsage =
    "Usage: testhost [OPTIONS] [LIBRARY]\n"
    "\n"
    "Loads the plug-in library (by default the one built beside this program,\n"
    "../lib/libDe6Redariz.so) as a host-format wrapper does and drives it through\n"
    "PluginCoreCallback, pumping the library's run loop on this thread.\n"
    "\n"
    "Actions (at least one):\n"
    "  --describe          print the plug-in's description record (selector 0)\n"
    "  --create            create an instance (selector 1), pump the run loop,\n"
    "                      delete it (selector 7)\n"
    "\n"
    "Options:\n"
    "  --format ID         wrapper format id in the plug-in key (default 11, VST3)\n"
    "  --key NAME          name in the plug-in key, items separated by '|'\n"
    "                      (default \"De6Redariz\")\n"
    "  --sample-rate HZ    sample rate for --create (default 48000)\n"
    "  --channels CODE     channel-configuration code for --create (default 1, stereo)\n"
    "  --pump-ms MS        pump the run loop this long after creating (default 0)\n"
    "  --help              print this text\n"
    "\n"
    "Exit codes: 0 success; 1 a call failed or no instance was made; 2 bad\n"
    "command line; 3 the library or one of its symbols could not be loaded.\n";

struct Options {
    bool describe = false;
    bool create = false;
    bool help = false;
    std::int32_t format = 11;
    std::string keyName = "De6Redariz";
    float sampleRate = 48000.0f;
    std::int32_t channels = 1;
    int pumpMs = 0;
    std::string library;
};

template <typename T>
std::optional<T> parseNumber(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// Answers an error text, or nothing when the arguments are good.
std::optional<std::string> parseOptions(const std::vector<std::string>& arguments, Options& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--describe") {
            options.describe = true;
        } else if (argument == "--create") {
            options.create = true;
        } else if (argument == "--format" || argument == "--channels" || argument == "--pump-ms") {
            const auto text = value();
            const auto number = text ? parseNumber<std::int32_t>(*text) : std::nullopt;
            if (!number || (argument == "--pump-ms" && *number < 0))
                return argument + " needs a whole number" + (argument == "--pump-ms" ? " of 0 or more" : "");
            if (argument == "--format")
                options.format = *number;
            else if (argument == "--channels")
                options.channels = *number;
            else
                options.pumpMs = *number;
        } else if (argument == "--sample-rate") {
            const auto text = value();
            const auto number = text ? parseNumber<float>(*text) : std::nullopt;
            if (!number || !(*number > 0.0f))
                return std::string("--sample-rate needs a positive number");
            options.sampleRate = *number;
        } else if (argument == "--key") {
            const auto text = value();
            if (!text)
                return std::string("--key needs a name");
            if (text->size() >= PluginKey::kNameSize)
                return "--key takes at most " + std::to_string(PluginKey::kNameSize - 1) + " bytes";
            options.keyName = *text;
        } else if (!argument.empty() && argument[0] == '-') {
            return "unknown option " + argument;
        } else if (options.library.empty()) {
            options.library = argument;
        } else {
            return "more than one library given: " + options.library + " and " + argument;
        }
    }
    return std::nullopt;
}

std::string formatText(std::int32_t format) {
    static const char* const names[] = {"SA",     "DX",     "VST",    "DPM-RT", "DPM-AS", "TDM",
                                        "AAX-RT", "AAX-AS", "AAX-TI", "AU",     "MAS",    "VST3"};
    return format >= 0 && format < 12 ? names[format] : "?";
}

std::string quoted(const char* text, std::size_t size) {
    std::string result = "\"";
    for (std::size_t i = 0; i < size && text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            result += "\\n";
        else if (c == '"' || c == '\\')
            result += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20)
            result += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            result += static_cast<char>(c);
    }
    return result + "\"";
}

std::string fourCharText(std::int32_t word) {
    const auto value = static_cast<std::uint32_t>(word);
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((value >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    std::ostringstream hex;
    hex << text << "' (0x" << std::hex << std::setw(8) << std::setfill('0') << value << ")";
    return hex.str();
}

enum class FieldKind { Text, Word, Flag, Code };

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
    FieldKind kind;
};

#define KV_TEXT(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), sizeof(PluginDescription::f), FieldKind::Text                    \
    }
#define KV_WORD(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), 4, FieldKind::Word                                               \
    }
#define KV_FLAG(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), 4, FieldKind::Flag                                               \
    }
#define KV_CODE(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), 4, FieldKind::Code                                               \
    }

const Field kFields[] = {
    KV_TEXT(makerName),
    KV_TEXT(makerLegalName),
    KV_TEXT(bundleIdentifierPrefix),
    KV_TEXT(productCode),
    KV_TEXT(productName),
    KV_TEXT(productFullName),
    KV_TEXT(versionText),
    KV_WORD(versionNumber),
    KV_WORD(buildNumber),
    KV_WORD(recordWord1032),
    KV_WORD(stateVersion),
    KV_FLAG(recordFlag1040),
    KV_FLAG(recordFlag1044),
    KV_FLAG(recordFlag1048),
    KV_FLAG(recordFlag1052),
    KV_WORD(recordWord1056),
    KV_WORD(recordWord1060),
    KV_WORD(recordWord1064),
    KV_FLAG(recordFlag1068),
    KV_FLAG(recordFlag1072),
    KV_FLAG(recordFlag1076),
    KV_FLAG(recordFlag1080),
    KV_FLAG(recordFlag1084),
    KV_FLAG(recordFlag1088),
    KV_FLAG(recordFlag1092),
    KV_FLAG(recordFlag1096),
    KV_FLAG(recordFlag1100),
    KV_FLAG(recordFlag1104),
    KV_FLAG(recordFlag1108),
    KV_FLAG(recordFlag1112),
    KV_FLAG(recordFlag1116),
    KV_FLAG(recordFlag1120),
    KV_FLAG(recordFlag1124),
    KV_FLAG(recordFlag1128),
    KV_FLAG(recordFlag1132),
    KV_FLAG(recordFlag1140),
    KV_FLAG(recordFlag1144),
    KV_WORD(editorWidth),
    KV_WORD(editorHeight),
    KV_TEXT(helpFilePath),
    KV_WORD(recordWord2180),
    KV_TEXT(productCodeAlias),
    KV_CODE(formatCodeA),
    KV_WORD(recordWord2304),
    KV_TEXT(makerAliases),
    KV_CODE(makerCodeA),
    KV_TEXT(productAliases),
    KV_TEXT(recordText4360),
    KV_CODE(formatCodeB),
    KV_WORD(recordWord6412),
    KV_FLAG(recordFlag6416),
    KV_FLAG(recordFlag6420),
    KV_FLAG(recordFlag6424),
    KV_FLAG(recordFlag6428),
    KV_FLAG(recordFlag6432),
    KV_FLAG(recordFlag6436),
    KV_FLAG(recordFlag6440),
    KV_FLAG(recordFlag6444),
    KV_FLAG(recordFlag6448),
    KV_FLAG(recordFlag6452),
    KV_WORD(recordWord6456),
    KV_WORD(recordWord6460),
    KV_WORD(recordWord6464),
    KV_WORD(recordWord6468),
    KV_WORD(recordWord6472),
    KV_WORD(recordWord6476),
    KV_WORD(recordWord6480),
    KV_WORD(recordWord6484),
    KV_WORD(recordWord6488),
    KV_WORD(recordWord6496),
    KV_WORD(recordWord6500),
    KV_WORD(recordWord6504),
    KV_WORD(recordWord6508),
    KV_WORD(recordWord6512),
    KV_WORD(recordWord6516),
    KV_FLAG(recordFlag6520),
    KV_TEXT(recordText6524),
    KV_TEXT(recordText6588),
    KV_CODE(componentType),
    KV_CODE(componentManufacturer),
    KV_CODE(componentSubtype),
    KV_TEXT(productShortTitle),
    KV_CODE(makerCodeC),
    KV_CODE(formatCodeC),
    KV_WORD(recordWord6736),
    KV_TEXT(linkerMapPath),
};

#undef KV_TEXT
#undef KV_WORD
#undef KV_FLAG
#undef KV_CODE

void printDescription(const PluginDescription& description, std::ostream& out) {
    const auto* bytes = reinterpret_cast<const char*>(&description);
    for (const Field& field : kFields) {
        out << "  0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << field.offset
            << std::dec << std::nouppercase << std::setfill(' ') << "  " << std::left << std::setw(24)
            << field.name << std::right << " ";
        std::int32_t word = 0;
        if (field.kind != FieldKind::Text)
            std::memcpy(&word, bytes + field.offset, sizeof word);
        switch (field.kind) {
        case FieldKind::Text:
            out << quoted(bytes + field.offset, field.size);
            break;
        case FieldKind::Word:
        case FieldKind::Flag:
            out << word;
            break;
        case FieldKind::Code:
            out << fourCharText(word);
            break;
        }
        out << "\n";
    }
}

// What the plug-in's calls into the wrapper reach: the host's side of the
// conversation.
struct HostState {
    std::ostream* log = nullptr;
    int userInterfaceBrackets = 0;
};

std::int32_t wrapperCallback(std::int32_t api, std::int32_t selector, std::int32_t context, void* userData,
                             void* args) {
    auto& host = *static_cast<HostState*>(userData);
    std::ostream& log = *host.log;
    if (api != kApi) {
        log << "testhost: call into the wrapper with api " << api << " ignored\n";
        return 1;
    }
    switch (selector) {
    case WrapperAutomation: {
        const auto* record = static_cast<const AutomationRecord*>(args);
        static const char* const gestures[] = {"begin", "value", "end"};
        const char* gesture = record->gesture >= 0 && record->gesture < 3 ? gestures[record->gesture] : "?";
        log << "testhost: automation " << gesture << " of parameter " << record->hostIndex << " value "
            << record->value << "\n";
        return 0;
    }
    case WrapperLatency:
        log << "testhost: latency of context " << context << " is "
            << static_cast<const LatencyRecord*>(args)->samples << " samples\n";
        return 0;
    case WrapperHostRequest:
        log << "testhost: host request\n";
        return 0;
    case WrapperUserInterfaceBegin:
        ++host.userInterfaceBrackets;
        return 0;
    case WrapperUserInterfaceEnd:
        return 0;
    case WrapperHostInfo: {
        auto* record = static_cast<HostInfoRecord*>(args);
        record->nameLength = static_cast<std::int32_t>(std::strlen(kHostName));
        record->name = kHostName;
        record->version = kHostVersion;
        return 0;
    }
    case WrapperParameterMouseEvent:
        // Not handled by this host: the editor handles the mouse itself.
        static_cast<ParameterMouseEventRecord*>(args)->answer = 0;
        return 0;
    case WrapperHostFlag:
        return 0;
    case WrapperDspSeconds:
    case WrapperUiSeconds:
        static_cast<SecondsRecord*>(args)->seconds = 0.0f;
        return 0;
    case WrapperCustomMessage: {
        const auto* record = static_cast<const CustomMessageRecord*>(args);
        if (static_cast<std::uint32_t>(record->code) == 0x800523BBu)
            log << "testhost: the plug-in asks to be created again\n";
        else
            log << "testhost: custom message 0x" << std::hex << static_cast<std::uint32_t>(record->code)
                << std::dec << "\n";
        return 0;
    }
    default:
        return 1;
    }
}

class Library {
public:
    explicit Library(void* handle)
        : m_handle(handle) {}
    ~Library() { Platform::closeLibrary(m_handle); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* symbol(const char* name) const { return Platform::librarySymbol(m_handle, name); }

private:
    void* m_handle;
};

void pump(RunLoopGetFd getFd, RunLoopRunDue runDue, int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const int fd = getFd();
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const int due = runDue();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        const int wait = due < 0 ? static_cast<int>(left) : std::min(due, static_cast<int>(left));
        Platform::waitReadable(fd, wait);
    }
}

PluginKey makeKey(const Options& options) {
    PluginKey key{};
    std::memcpy(key.name, options.keyName.data(), options.keyName.size());
    key.format = options.format;
    return key;
}

int describe(PluginCoreCallbackFunction callback, const Options& options, std::ostream& out,
             std::ostream& err) {
    DescribeRecord record{};
    record.key = makeKey(options);
    auto description = std::make_unique<PluginDescription>();
    std::memset(description.get(), 0, sizeof *description);
    record.description = description.get();
    const std::int32_t code = callback(kApi, 0, 1, nullptr, &record);
    if (code != HostCallbackOk) {
        err << "testhost: describing the plug-in failed: selector 0 answered " << code << "\n";
        return ExitCallFailed;
    }
    out << "Description for format " << options.format << " (" << formatText(options.format) << "):\n";
    printDescription(*description, out);
    return ExitOk;
}

int createAndDelete(PluginCoreCallbackFunction callback, RunLoopGetFd getFd, RunLoopRunDue runDue,
                    const Options& options, std::ostream& out, std::ostream& err) {
    HostState host;
    host.log = &out;
    PluginCore* instance = nullptr;
    auto record = std::make_unique<CreateRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->callback = &wrapperCallback;
    record->userData = &host;
    std::strncpy(record->instanceText, "testhost", sizeof record->instanceText - 1);
    record->key = makeKey(options);
    record->instanceOut = &instance;
    record->sampleRate = options.sampleRate;
    record->channelConfiguration = options.channels;
    const std::int32_t code = callback(kApi, 1, 1, nullptr, record.get());
    if (code != HostCallbackOk) {
        err << "testhost: creating an instance failed: selector 1 answered " << code << "\n";
        return ExitCallFailed;
    }
    if (!instance) {
        err << "testhost: the library made no instance (selector 1 answered 0 with a null instance)\n";
        return ExitCallFailed;
    }
    out << "Created an instance at " << static_cast<const void*>(instance) << "\n";
    pump(getFd, runDue, options.pumpMs);
    const std::int32_t deleted = callback(kApi, 7, 1, instance, nullptr);
    if (deleted != HostCallbackOk) {
        err << "testhost: deleting the instance failed: selector 7 answered " << deleted << "\n";
        return ExitCallFailed;
    }
    // The run loop may still hold work of the deleted instance.
    pump(getFd, runDue, 0);
    out << "Deleted the instance\n";
    return ExitOk;
}

} // namespace

std::string defaultLibraryPath() {
    const auto executable = Platform::systemInfo().executablePath();
    if (!executable)
        return "libDe6Redariz.so";
    return (std::filesystem::path(*executable).parent_path().parent_path() / "lib" / "libDe6Redariz.so")
        .string();
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Options options;
    if (const auto problem = parseOptions(arguments, options)) {
        err << "testhost: " << *problem << "\nTry 'testhost --help'.\n";
        return ExitUsage;
    }
    if (options.help) {
        out << kUsage;
        return ExitOk;
    }
    if (!options.describe && !options.create) {
        err << "testhost: nothing to do: give --describe or --create\nTry 'testhost --help'.\n";
        return ExitUsage;
    }
    const std::string path = options.library.empty() ? defaultLibraryPath() : options.library;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        err << "testhost: no plug-in library at " << path << "\n";
        return ExitLoad;
    }
    void* handle = Platform::openLibrary(path.find('/') == std::string::npos ? "./" + path : path);
    if (!handle) {
        err << "testhost: cannot load " << path
            << ": it is not a loadable library for this system, or a library it needs is missing\n";
        return ExitLoad;
    }
    const Library library(handle);
    const auto callback = reinterpret_cast<PluginCoreCallbackFunction>(library.symbol("PluginCoreCallback"));
    const auto getFd = reinterpret_cast<RunLoopGetFd>(library.symbol("KvRunLoopGetFd"));
    const auto runDue = reinterpret_cast<RunLoopRunDue>(library.symbol("KvRunLoopRunDue"));
    for (const auto& [name, address] :
         {std::pair<const char*, bool>{"PluginCoreCallback", callback != nullptr},
          {"KvRunLoopGetFd", getFd != nullptr},
          {"KvRunLoopRunDue", runDue != nullptr}}) {
        if (!address) {
            err << "testhost: " << path << " does not export " << name << "\n";
            return ExitLoad;
        }
    }

    int result = ExitOk;
    if (options.describe)
        result = describe(callback, options, out, err);
    if (result == ExitOk && options.create)
        result = createAndDelete(callback, getFd, runDue, options, out, err);
    return result;
}

} // namespace TestHost
