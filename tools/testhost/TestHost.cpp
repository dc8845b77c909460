#include "TestHost.h"

#include "ElementParameterRecord.h"
#include "RunSummary.h"
#include "WavWriter.h"

#include "platform/DynamicLoader.h"
#include "platform/RunLoop.h"
#include "platform/SystemInfo.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/TransportInfo.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace TestHost {

namespace {

constexpr std::int32_t kApi = 1079;

std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
constexpr char kHostName[] = "testhost";
constexpr float kHostVersion = 1.0f;

using RunLoopGetFd = int (*)();
using RunLoopRunDue = int (*)();

const char* const kUsage = "Usage: testhost [OPTIONS] [LIBRARY]\n"
                           "\n"
                           "Loads the plug-in library (by default the one built beside this program,\n"
                           "../lib/libDe6Redariz.so) as a host-format wrapper does and drives it through\n"
                           "PluginCoreCallback, pumping the library's run loop on this thread.\n"
                           "\n"
                           "Actions (at least one):\n"
                           "  --describe          print the plug-in's description record (selector 0)\n"
                           "  --create            create an instance (selector 1), pump the run loop,\n"
                           "                      delete it (selector 7); the options from --seconds on\n"
                           "                      create one too\n"
                           "\n"
                           "Options:\n"
                           "  --format ID         wrapper format id in the plug-in key (default 11, VST3)\n"
                           "  --key NAME          name in the plug-in key, items separated by '|'\n"
                           "                      (default \"De6Redariz\")\n"
                           "  --rate HZ           sample rate of the instance (default 48000;\n"
                           "                      --sample-rate is the same option)\n"
                           "  --channels CODE     channel-configuration code (default 1, stereo)\n"
                           "  --pump-ms MS        pump the run loop this long after creating (default 0)\n"
                           "  --seconds S         process S seconds of audio in blocks (selector 22), then\n"
                           "                      print a summary: blocks, frames, frames of audio, frames\n"
                           "                      of silence after the first audio, and reconnects (changes\n"
                           "                      of \"Monitor State\" back to Connecting)\n"
                           "  --block FRAMES      frames per block, 1 to 65536 (default 512)\n"
                           "  --realtime          pace the blocks to the wall clock, as an audio device\n"
                           "                      would; without it they follow each other at once\n"
                           "  --out FILE.wav      write what the plug-in played to a WAV file of 32-bit\n"
                           "                      float samples (one channel per output channel)\n"
                           "  --state-in FILE     restore the plug-in's state from FILE before processing\n"
                           "                      (selector 31)\n"
                           "  --state-out FILE    save the plug-in's state to FILE at the end (selector 31)\n"
                           "  --help              print this text\n"
                           "\n"
                           "While processing, each change of the plug-in's \"Monitor State\" parameter is\n"
                           "printed as it happens, with the audio time it was read at. Ctrl-C (or SIGTERM)\n"
                           "stops processing or pumping early; the run then ends as if its time were up.\n"
                           "\n"
                           "Exit codes: 0 success; 1 a call failed or no instance was made; 2 bad\n"
                           "command line; 3 the library or one of its symbols could not be loaded;\n"
                           "4 a file could not be read or written.\n";

constexpr std::uint32_t kMaxBlockFrames = 65536;
constexpr std::uintmax_t kMaxStateFileBytes = 64u << 20;

struct Options {
    bool describe = false;
    bool create = false;
    bool help = false;
    std::int32_t format = 11;
    std::string keyName = "De6Redariz";
    float sampleRate = 48000.0f;
    std::int32_t channels = 1;
    int pumpMs = 0;
    double seconds = 0.0;
    std::uint32_t blockFrames = 512;
    bool realtime = false;
    std::string outPath;
    std::string stateInPath;
    std::string stateOutPath;
    std::string library;

    std::uint64_t totalFrames() const {
        return static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(sampleRate)));
    }
};

// The channels a channel-configuration code carries: the layouts the plug-in
// knows, as a wrapper's table would list them. 0 for a code it does not know.
std::uint32_t channelCountOf(std::int32_t code) {
    switch (code) {
    case 0:
        return 1;
    case 1:
    case 2:
        return 2;
    case 3:
    case 4:
    case 36:
        return 3;
    case 5:
    case 6:
        return 4;
    case 7:
        return 5;
    case 8:
    case 37:
    case 38:
    case 39:
        return 6;
    case 9:
    case 10:
        return 7;
    case 11:
    case 12:
    case 40:
        return 8;
    default:
        return code >= 13 && code <= 34 ? static_cast<std::uint32_t>(code - 10) : 0;
    }
}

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
    bool processingAsked = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        auto path = [&](std::string& target) -> std::optional<std::string> {
            const auto text = value();
            if (!text || text->empty())
                return argument + " needs a file name";
            target = *text;
            options.create = true;
            return std::nullopt;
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
        } else if (argument == "--sample-rate" || argument == "--rate") {
            const auto text = value();
            const auto number = text ? parseNumber<float>(*text) : std::nullopt;
            if (!number || !(*number > 0.0f) || !std::isfinite(*number))
                return argument + " needs a positive number";
            options.sampleRate = *number;
        } else if (argument == "--seconds") {
            const auto text = value();
            const auto number = text ? parseNumber<double>(*text) : std::nullopt;
            if (!number || !(*number > 0.0) || !std::isfinite(*number))
                return std::string("--seconds needs a positive number");
            options.seconds = *number;
            options.create = true;
            processingAsked = true;
        } else if (argument == "--block") {
            const auto text = value();
            const auto number = text ? parseNumber<std::uint32_t>(*text) : std::nullopt;
            if (!number || *number == 0 || *number > kMaxBlockFrames)
                return "--block needs a whole number from 1 to " + std::to_string(kMaxBlockFrames);
            options.blockFrames = *number;
        } else if (argument == "--realtime") {
            options.realtime = true;
            options.create = true;
        } else if (argument == "--out") {
            if (auto problem = path(options.outPath))
                return problem;
            processingAsked = true;
        } else if (argument == "--state-in") {
            if (auto problem = path(options.stateInPath))
                return problem;
        } else if (argument == "--state-out") {
            if (auto problem = path(options.stateOutPath))
                return problem;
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
    if (processingAsked) {
        const std::uint32_t channels = channelCountOf(options.channels);
        if (channels == 0)
            return "--channels " + std::to_string(options.channels) +
                   " names no channel layout this host can feed";
        if (!(options.seconds * static_cast<double>(options.sampleRate) <=
              static_cast<double>(std::uint64_t{1} << 40)))
            return std::string("--seconds asks for more audio than this host processes");
        if (!options.outPath.empty() && options.totalFrames() > WavWriter::maximumFrames(channels))
            return std::to_string(options.totalFrames()) + " frames of " + std::to_string(channels) +
                   " channels do not fit in a WAV file";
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

struct RunLoopFunctions {
    RunLoopGetFd getFd;
    RunLoopRunDue runDue;
};

// Runs what the library's run loop has due until the deadline, sleeping on
// its descriptor in between, as a host's UI thread does while the audio
// device waits for its next period. A stop request ends it early: the wait
// resumes after a signal, so it sleeps in slices short enough to notice one.
void pumpUntil(const RunLoopFunctions& loop, std::chrono::steady_clock::time_point deadline) {
    constexpr int kStopCheckMs = 50;
    const int fd = loop.getFd();
    for (;;) {
        const int due = loop.runDue();
        const auto left =
            std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0.0 || g_stopRequested.load())
            return;
        int wait = std::min(static_cast<int>(std::ceil(left.count())), kStopCheckMs);
        if (due >= 0)
            wait = std::min(wait, due);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        else
            Platform::waitReadable(fd, wait);
    }
}

// The instance between selector 1 and selector 7: deleted on every path out.
class Instance {
public:
    Instance(PluginCoreCallbackFunction callback, PluginCore* instance)
        : m_callback(callback)
        , m_instance(instance) {}
    ~Instance() {
        if (m_instance)
            m_callback(kApi, 7, 1, m_instance, nullptr);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::int32_t call(std::uint32_t selector, std::uint32_t context, void* args) const {
        return m_callback(kApi, selector, context, m_instance, args);
    }

    std::int32_t destroy() {
        const std::int32_t code = m_callback(kApi, 7, 1, m_instance, nullptr);
        m_instance = nullptr;
        return code;
    }

private:
    PluginCoreCallbackFunction m_callback;
    PluginCore* m_instance;
};

// Where "Monitor State" sits in the element-parameter list, and the names of
// its values, as the description record of selector 13 gives them.
struct StateParameter {
    std::int32_t index = -1;
    float minimum = 0.0f;
    std::vector<std::string> valueNames;

    std::string nameOf(std::int32_t value) const {
        const long position = std::lround(static_cast<float>(value) - minimum);
        if (position >= 0 && static_cast<std::size_t>(position) < valueNames.size())
            return valueNames[static_cast<std::size_t>(position)];
        return "?";
    }
};

std::string boundedText(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

std::optional<StateParameter> findStateParameter(const Instance& instance) {
    // A list longer than this is not a plug-in's: do not let it size the array.
    constexpr std::int32_t kMaxElementParameters = 4096;
    Int32Record count{};
    if (instance.call(12, 1, &count) != HostCallbackOk || count.value <= 0 ||
        count.value > kMaxElementParameters)
        return std::nullopt;
    std::vector<ElementParameterRecord> records(static_cast<std::size_t>(count.value));
    std::memset(records.data(), 0, records.size() * sizeof(ElementParameterRecord));
    DescribeParametersRecord describe{};
    describe.count = count.value;
    describe.entries = records.data();
    if (instance.call(13, 1, &describe) != HostCallbackOk)
        return std::nullopt;
    const ElementParameterRecord* found = nullptr;
    for (const ElementParameterRecord& record : records) {
        const std::string name = boundedText(record.name, sizeof record.name);
        if (name == "Monitor Monitor State") {
            found = &record;
            break;
        }
        if (!found && name.size() > 14 && name.ends_with(" Monitor State"))
            found = &record;
    }
    if (!found)
        return std::nullopt;
    StateParameter parameter;
    parameter.index = static_cast<std::int32_t>(found - records.data());
    parameter.minimum = found->minimum;
    const std::string names = boundedText(found->enumValueNames, sizeof found->enumValueNames);
    std::size_t begin = 0;
    while (!names.empty()) {
        const std::size_t tab = names.find('\t', begin);
        parameter.valueNames.push_back(names.substr(begin, tab == std::string::npos ? tab : tab - begin));
        if (tab == std::string::npos)
            break;
        begin = tab + 1;
    }
    return parameter;
}

std::optional<std::int32_t> readState(const Instance& instance, const StateParameter& parameter) {
    ParameterValueRecord record{};
    record.index = parameter.index;
    if (instance.call(14, 0, &record) != HostCallbackOk || !std::isfinite(record.value))
        return std::nullopt;
    return static_cast<std::int32_t>(std::lround(record.value));
}

std::string secondsText(std::uint64_t frames, float sampleRate) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3)
         << static_cast<double>(frames) / static_cast<double>(sampleRate) << " s";
    return text.str();
}

class CallFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void expectOk(std::int32_t code, const std::string& what, std::uint32_t selector) {
    if (code != HostCallbackOk)
        throw CallFailed(what + " failed: selector " + std::to_string(selector) + " answered " +
                         std::to_string(code));
}

std::vector<std::uint8_t> readStateFile(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        throw FileFailed("cannot read the state file '" + path + "': " + error.message());
    if (size > kMaxStateFileBytes)
        throw FileFailed("the state file '" + path + "' is larger than " +
                         std::to_string(kMaxStateFileBytes >> 20) + " MiB");
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file ||
        !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw FileFailed("cannot read the state file '" + path + "': " + std::strerror(errno));
    return bytes;
}

// Written beside the target and renamed over it, so that a failed save never
// leaves a half-written state where a good one was.
void writeStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file ||
            !file.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size())) ||
            !file.flush()) {
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw FileFailed("cannot write the state file '" + path + "': " + reason);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw FileFailed("cannot write the state file '" + path + "': " + error.message());
    }
}

std::int32_t stateVersionOf(PluginCoreCallbackFunction callback, const Options& options) {
    DescribeRecord record{};
    record.key = makeKey(options);
    auto description = std::make_unique<PluginDescription>();
    std::memset(description.get(), 0, sizeof *description);
    record.description = description.get();
    expectOk(callback(kApi, 0, 1, nullptr, &record), "describing the plug-in", 0);
    return description->stateVersion;
}

void restoreState(const Instance& instance, std::int32_t version, const std::string& path,
                  std::vector<std::uint8_t>& bytes, std::ostream& out) {
    StateRecord record{};
    record.operation = 3;
    record.size = static_cast<std::int32_t>(bytes.size());
    record.bytes = bytes.data();
    record.version = version;
    expectOk(instance.call(31, 1, &record), "restoring the state", 31);
    if (record.failed)
        throw CallFailed("the plug-in could not restore the state in '" + path + "'");
    out << "Restored the state from " << path << " (" << bytes.size() << " bytes)\n";
}

void saveState(const Instance& instance, const std::string& path, std::ostream& out) {
    StateRecord size{};
    size.operation = 0;
    expectOk(instance.call(31, 1, &size), "asking for the state's size", 31);
    if (size.size <= 0 || static_cast<std::uintmax_t>(size.size) > kMaxStateFileBytes)
        throw CallFailed("the plug-in gave a state size of " + std::to_string(size.size) + " bytes");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.size));
    StateRecord copy{};
    copy.operation = 2;
    copy.size = size.size;
    copy.bytes = bytes.data();
    expectOk(instance.call(31, 1, &copy), "saving the state", 31);
    if (copy.failed)
        throw CallFailed("the plug-in could not save its state");
    writeStateFile(path, bytes);
    out << "Saved the state to " << path << " (" << bytes.size() << " bytes)\n";
}

// Plays totalFrames through the instance in blocks, as an audio device's
// callback would, with the run loop pumped on this same thread in between.
RunSummary processAudio(const Instance& instance, const RunLoopFunctions& loop, const Options& options,
                        WavWriter* writer, std::ostream& out, std::ostream& err) {
    const std::uint32_t channelCount = channelCountOf(options.channels);
    std::vector<std::vector<float>> buffers(channelCount, std::vector<float>(options.blockFrames));
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());

    RunSummary summary;
    const auto stateParameter = findStateParameter(instance);
    if (!stateParameter)
        err << "testhost: the plug-in describes no \"Monitor State\" parameter; its changes are not shown\n";
    const auto noteState = [&](std::uint64_t frames) {
        if (!stateParameter)
            return;
        const auto state = readState(instance, *stateParameter);
        if (state && summary.addState(*state))
            out << "Monitor State: " << stateParameter->nameOf(*state) << " (" << *state << ") at "
                << secondsText(frames, options.sampleRate) << std::endl;
    };
    noteState(0);

    // A steady 120 BPM with a valid sample position, the rest unknown.
    TransportInfo transport{};
    transport.tempo = 120.0;
    transport.samplePositionValid = 1;
    auto record = std::make_unique<ProcessRecord>();
    const std::uint64_t total = options.totalFrames();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t done = 0; done < total && !g_stopRequested.load();) {
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(options.blockFrames, total - done));
        if (options.realtime)
            pumpUntil(loop,
                      start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(static_cast<double>(done) /
                                                                static_cast<double>(options.sampleRate))));
        for (auto& buffer : buffers)
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        transport.samplePosition = static_cast<double>(done);
        std::memset(record.get(), 0, sizeof *record);
        record->frames = static_cast<std::int32_t>(frames);
        record->channels = pointers.data();
        record->transport = &transport;
        expectOk(instance.call(22, 0, record.get()), "processing a block", 22);
        summary.addBlock(pointers.data(), channelCount, frames);
        if (writer)
            writer->append(pointers.data(), frames);
        done += frames;
        noteState(done);
        if (!options.realtime)
            loop.runDue();
    }
    return summary;
}

int runInstance(PluginCoreCallbackFunction callback, const RunLoopFunctions& loop, const Options& options,
                std::ostream& out, std::ostream& err) {
    HostState host;
    host.log = &out;
    try {
        std::vector<std::uint8_t> stateIn;
        std::int32_t stateVersion = 0;
        if (!options.stateInPath.empty()) {
            stateIn = readStateFile(options.stateInPath);
            stateVersion = stateVersionOf(callback, options);
        }

        // Opened before the instance exists, so that a path that cannot be
        // written is reported before anything runs.
        const bool processing = options.seconds > 0.0 || !options.outPath.empty();
        std::unique_ptr<WavWriter> writer;
        if (!options.outPath.empty()) {
            try {
                writer =
                    std::make_unique<WavWriter>(options.outPath, channelCountOf(options.channels),
                                                static_cast<std::uint32_t>(std::lround(options.sampleRate)));
            } catch (const std::runtime_error& e) {
                throw FileFailed(e.what());
            }
        }

        PluginCore* created = nullptr;
        auto record = std::make_unique<CreateRecord>();
        std::memset(record.get(), 0, sizeof *record);
        record->callback = &wrapperCallback;
        record->userData = &host;
        std::strncpy(record->instanceText, "testhost", sizeof record->instanceText - 1);
        record->key = makeKey(options);
        record->instanceOut = &created;
        record->sampleRate = options.sampleRate;
        record->channelConfiguration = options.channels;
        expectOk(callback(kApi, 1, 1, nullptr, record.get()), "creating an instance", 1);
        if (!created)
            throw CallFailed("the library made no instance (selector 1 answered 0 with a null instance)");
        Instance instance(callback, created);
        // Flushed: whoever watches the output knows the instance is up.
        out << "Created an instance at " << static_cast<const void*>(created) << std::endl;

        if (!options.stateInPath.empty())
            restoreState(instance, stateVersion, options.stateInPath, stateIn, out);
        pumpUntil(loop, std::chrono::steady_clock::now() + std::chrono::milliseconds(options.pumpMs));

        if (processing) {
            Int32Record hint{static_cast<std::int32_t>(options.blockFrames)};
            expectOk(instance.call(38, 1, &hint), "giving the block size", 38);
            expectOk(instance.call(5, 1, nullptr), "activating the instance", 5);
            RunSummary summary;
            try {
                summary = processAudio(instance, loop, options, writer.get(), out, err);
                if (writer)
                    writer->finish();
            } catch (const std::runtime_error& e) {
                if (dynamic_cast<const CallFailed*>(&e))
                    throw;
                throw FileFailed(e.what());
            }
            expectOk(instance.call(6, 1, nullptr), "deactivating the instance", 6);
            out << summary.text(options.sampleRate) << "\n";
            if (writer)
                out << "Wrote " << writer->path() << " (" << writer->frames() << " frames, "
                    << writer->channels() << " channels, 32-bit float, " << std::lround(options.sampleRate)
                    << " Hz)\n";
        }

        if (!options.stateOutPath.empty())
            saveState(instance, options.stateOutPath, out);

        expectOk(instance.destroy(), "deleting the instance", 7);
        // The run loop may still hold work of the deleted instance.
        pumpUntil(loop, std::chrono::steady_clock::now());
        out << "Deleted the instance\n";
        return ExitOk;
    } catch (const FileFailed& e) {
        out << std::flush;
        err << "testhost: " << e.what() << "\n";
        return ExitFile;
    } catch (const CallFailed& e) {
        out << std::flush;
        err << "testhost: " << e.what() << "\n";
        return ExitCallFailed;
    }
}

} // namespace

void requestStop() noexcept {
    g_stopRequested.store(true);
}

std::string defaultLibraryPath() {
    const auto executable = Platform::systemInfo().executablePath();
    if (!executable)
        return "libDe6Redariz.so";
    return (std::filesystem::path(*executable).parent_path().parent_path() / "lib" / "libDe6Redariz.so")
        .string();
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    g_stopRequested.store(false);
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
        result = runInstance(callback, RunLoopFunctions{getFd, runDue}, options, out, err);
    return result;
}

} // namespace TestHost
