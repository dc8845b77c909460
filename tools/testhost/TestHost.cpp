/*
 * Drives a plug-in library from the command line, in the place of a host-format wrapper. run()
 * parses the options and loads the library; describe prints the plug-in's description, and
 * runInstance takes one instance from creation through restoring, playing or editing, and saving
 * to its deletion. The plug-in calls back into wrapperCallback, which works on the HostState that
 * runInstance owns. Failed steps throw, and runInstance turns the exceptions into exit codes. A
 * stop flag and a progress counter are the only state kept outside a run.
 */
#include "TestHost.h"

#include "DescriptionPrinter.h"
#include "EditorSession.h"
#include "ElementParameterRecord.h"
#include "Options.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "RunSummary.h"
#include "StateFile.h"
#include "WavWriter.h"

#include "platform/RunLoop.h"
#include "platform/SystemInfo.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/TransportInfo.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace TestHost {

namespace {

// Polled between blocks and between waits, so a stop takes effect at the next check and does not
// interrupt a call into the plug-in.
std::atomic<bool> g_stopRequested{false};
// Goes up after calls through PluginInstance::call and after turns of the run loop. As an atomic
// unsigned it wraps to 0 at the top.
std::atomic<unsigned> g_progress{0};
// A signal handler may touch only atomics without a lock: the interrupted thread could hold the
// lock, and the handler would wait for it forever.
static_assert(std::atomic<unsigned>::is_always_lock_free, "read from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
constexpr char kHostName[] = "testhost";
constexpr float kHostVersion = 1.0f;

// What the plug-in's calls into the wrapper reach: the host's side of the
// conversation.
struct HostState {
    // Must be set before the instance is made, as the callback uses it without testing for null.
    std::ostream* log = nullptr;
    int userInterfaceBrackets = 0;
    int userInterfaceEnds = 0;
    // Begins minus ends, so it is back at 0 when each bracket has been closed.
    int userInterfaceDepth = 0;
};

// The plug-in's way back into the host. userData is the HostState given at creation, and args is
// cast to the record type that goes with the selector. Answers 0 for a selector it knows, and 1
// for an unknown one or another api version.
std::int32_t wrapperCallback(std::int32_t api, std::int32_t selector, std::int32_t context, void* userData,
                             void* args) {
    auto& host = *static_cast<HostState*>(userData);
    std::ostream& log = *host.log;
    // Compared before args is read, so that a record from a caller with another version is not
    // interpreted.
    if (api != kApi) {
        log << "testhost: call into the wrapper with api " << api << " ignored\n";
        return 1;
    }
    switch (selector) {
    case WrapperAutomation: {
        const auto* record = static_cast<const AutomationRecord*>(args);
        static const char* const gestures[] = {"begin", "value", "end"};
        // A gesture outside 0 to 2 prints as "?" instead of being used as an index.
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
        ++host.userInterfaceDepth;
        return 0;
    case WrapperUserInterfaceEnd:
        ++host.userInterfaceEnds;
        --host.userInterfaceDepth;
        return 0;
    case WrapperHostInfo: {
        auto* record = static_cast<HostInfoRecord*>(args);
        record->nameLength = static_cast<std::int32_t>(std::strlen(kHostName));
        // The plug-in gets a pointer, not a copy. The array is static, so it stays valid after the
        // call.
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
        // Both selectors share one record type, and this host measures neither time.
        static_cast<SecondsRecord*>(args)->seconds = 0.0f;
        return 0;
    case WrapperCustomMessage: {
        const auto* record = static_cast<const CustomMessageRecord*>(args);
        // Compared as unsigned, because the constant is above the largest positive int32. The
        // other branch sets the stream back to decimal, since the same stream carries the rest of
        // the output.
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

// Calls selector 0 without an instance. An error is printed and becomes an exit code here, whereas
// stateVersionOf throws for the same call.
int describe(PluginCoreCallbackFunction callback, const Options& options, std::ostream& out,
             std::ostream& err) {
    DescribeRecord record{};
    record.key = makeKey(options);
    auto description = std::make_unique<PluginDescription>();
    // Zeroed first, so that fields the plug-in leaves alone do not print as leftover memory.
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

// Both pointers lead into the loaded library, so they may be used only while run() holds the
// PluginLibrary.
struct RunLoopFunctions {
    PluginLibrary::RunLoopGetFd getFd;
    PluginLibrary::RunLoopRunDue runDue;
};

// Runs what the library's run loop has due until the deadline, sleeping on
// its descriptor in between, as a host's UI thread does while the audio
// device waits for its next period. A stop request ends it early: the wait
// resumes after a signal, so it sleeps in slices short enough to notice one.
void pumpUntil(const RunLoopFunctions& loop, std::chrono::steady_clock::time_point deadline) {
    constexpr int kStopCheckMs = 50;
    const int fd = loop.getFd();
    for (;;) {
        // Work runs before the deadline is tested, so a deadline that has already passed still
        // gives one turn. runInstance relies on this after deleting the instance.
        const int due = loop.runDue();
        noteProgress();
        const auto left =
            std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0.0 || g_stopRequested.load())
            return;
        // Rounded up, because a rest below one millisecond would otherwise become a wait of 0 and
        // a busy loop. With 3.2 ms left the wait is 4, with 120.4 ms left it is 50.
        int wait = std::min(static_cast<int>(std::ceil(left.count())), kStopCheckMs);
        // An answer of 0 or more is taken as the milliseconds until the next work and can shorten
        // the wait; a negative one sets no limit.
        if (due >= 0)
            wait = std::min(wait, due);
        // Without a descriptor nothing can wake the wait, so work that arrives meanwhile is picked
        // up when the slice ends.
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        else
            Platform::waitReadable(fd, wait);
    }
}

// Where "Monitor State" sits in the element-parameter list, and the names of
// its values, as the description record of selector 13 gives them.
struct StateParameter {
    // The position in the list from selector 13, which selector 14 takes to read the value.
    std::int32_t index = -1;
    float minimum = 0.0f;
    std::vector<std::string> valueNames;

    // The first name belongs to the minimum: with a minimum of 1, the value 3 has the name at
    // position 2. A value outside the list gives "?".
    std::string nameOf(std::int32_t value) const {
        const long position = std::lround(static_cast<float>(value) - minimum);
        if (position >= 0 && static_cast<std::size_t>(position) < valueNames.size())
            return valueNames[static_cast<std::size_t>(position)];
        return "?";
    }
};

// Ends at the first NUL or at the end of the field, so a name that fills its array without a
// terminator is not read past it.
std::string boundedText(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

// Gets the count from selector 12, lets selector 13 fill that many records, and searches them by
// name. Answers nothing when a call fails, the count is out of range or no name fits; the caller
// then plays on without showing states.
std::optional<StateParameter> findStateParameter(const PluginInstance& instance) {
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
        // This exact name wins wherever it stands in the list, so it replaces an earlier match and
        // ends the search.
        if (name == "Monitor Monitor State") {
            found = &record;
            break;
        }
        // The suffix has 14 characters, so a longer name has something in front of it. Testing
        // found keeps the first such match while the loop goes on looking for the exact name.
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
    // Splits at tabs: two names with a tab between them give two entries, and a tab at the end
    // adds an empty one. An empty field gives no entries, and nameOf then answers "?" for each
    // value.
    while (!names.empty()) {
        const std::size_t tab = names.find('\t', begin);
        parameter.valueNames.push_back(names.substr(begin, tab == std::string::npos ? tab : tab - begin));
        if (tab == std::string::npos)
            break;
        begin = tab + 1;
    }
    return parameter;
}

// Reads the value in context 0, as the processing call does. NaN and infinity are refused because
// lround has no meaningful result for them.
std::optional<std::int32_t> readState(const PluginInstance& instance, const StateParameter& parameter) {
    ParameterValueRecord record{};
    record.index = parameter.index;
    if (instance.call(14, 0, &record) != HostCallbackOk || !std::isfinite(record.value))
        return std::nullopt;
    return static_cast<std::int32_t>(std::lround(record.value));
}

// 24000 frames at 48000 Hz give "0.500 s".
std::string secondsText(std::uint64_t frames, float sampleRate) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3)
         << static_cast<double>(frames) / static_cast<double>(sampleRate) << " s";
    return text.str();
}

// Plays totalFrames through the instance in blocks, as an audio device's
// callback would, with the run loop pumped on this same thread in between.
RunSummary processAudio(const PluginInstance& instance, const RunLoopFunctions& loop, const Options& options,
                        WavWriter* writer, std::ostream& out, std::ostream& err) {
    const std::uint32_t channelCount = channelCountOf(options.channels);
    std::vector<std::vector<float>> buffers(channelCount, std::vector<float>(options.blockFrames));
    // These addresses hold for the whole run, because no buffer is resized after this point.
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());

    RunSummary summary;
    const auto stateParameter = findStateParameter(instance);
    if (!stateParameter)
        err << "testhost: the plug-in describes no \"Monitor State\" parameter; its changes are not shown\n";
    // addState decides whether the value is new, so a line is printed for a change and not for
    // each block. A failed read is passed over and leaves the last state in place.
    const auto noteState = [&](std::uint64_t frames) {
        if (!stateParameter)
            return;
        const auto state = readState(instance, *stateParameter);
        if (state && summary.addState(*state))
            out << "Monitor State: " << stateParameter->nameOf(*state) << " (" << *state << ") at "
                << secondsText(frames, options.sampleRate) << std::endl;
    };
    // Read before the first block. The first state seen counts as a change, so it is printed with
    // the time 0.000 s.
    noteState(0);

    // A steady 120 BPM with a valid sample position, the rest unknown.
    TransportInfo transport{};
    transport.tempo = 120.0;
    transport.samplePositionValid = 1;
    auto record = std::make_unique<ProcessRecord>();
    const std::uint64_t total = options.totalFrames();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t done = 0; done < total && !g_stopRequested.load();) {
        // The last block may be short: 1000 frames in blocks of 512 run as 512 and 488.
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(options.blockFrames, total - done));
        // Deadlines count from the start, not from the block before, so one late block does not
        // delay those after it. At 48000 Hz and speed 2, the block at frame 48000 is due 0.5 s
        // after the start.
        if (options.realtime)
            pumpUntil(loop, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(
                                            static_cast<double>(done) /
                                            (static_cast<double>(options.sampleRate) * options.speed))));
        // The buffers still hold the plug-in's output from the last block, so they are zeroed to
        // hand it silence again.
        for (auto& buffer : buffers)
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        transport.samplePosition = static_cast<double>(done);
        // Cleared for each block, so that nothing written into the record during the last call
        // carries over.
        std::memset(record.get(), 0, sizeof *record);
        record->frames = static_cast<std::int32_t>(frames);
        record->channels = pointers.data();
        record->transport = &transport;
        expectOk(instance.call(22, 0, record.get()), "processing a block", 22);
        summary.addBlock(pointers.data(), channelCount, frames);
        if (writer)
            writer->append(pointers.data(), frames);
        done += frames;
        // done already includes this block, so the printed time is the block's end.
        noteState(done);
        // Without real-time pacing no pumpUntil runs between blocks, so the run loop gets its turn
        // here.
        if (!options.realtime) {
            loop.runDue();
            noteProgress();
        }
    }
    return summary;
}

// Selector 40 in the user-interface context: the line, without a
// terminator, under the console's custom-data code.
void sendConsoleLine(const PluginInstance& instance, const std::string& line) {
    CustomDataRecord record{};
    record.code = static_cast<std::int32_t>(0x695034ADu);
    record.size = static_cast<std::int32_t>(line.size());
    // Points into the caller's string, so the data is good only for the length of the call.
    record.data = reinterpret_cast<const std::uint8_t*>(line.data());
    expectOk(instance.call(40, 1, &record), "sending a console line", 40);
}

// One line a script can read; milliseconds to the microsecond.
void printOpenTimings(const std::optional<OpenTimings>& timings, std::ostream& out, std::ostream& err) {
    // A missing first paint is reported but does not fail the run.
    if (!timings) {
        err << "testhost: the editor's first paint was not seen on the display\n";
        return;
    }
    // Formatted in a stream of its own, so that the fixed notation and the precision do not stay
    // set on out.
    std::ostringstream line;
    line << std::fixed << std::setprecision(3) << "Editor open: call " << timings->callMs
         << " ms, first paint " << timings->firstPaintMs << " ms, UI thread CPU " << timings->cpuMs << " ms";
    out << line.str() << std::endl;
}

// Opens the editor in a window of this host, sends the console lines, runs
// `during` (processing, when asked for) with the editor open, pumps until
// the user closes it (or for --pump-ms), takes the screenshot and closes the
// editor; then says whether every user-interface bracket the plug-in opened
// was closed again. Without processing the screenshot is of the first
// paint; after processing it shows the editor as processing left it.
void runEditor(const PluginInstance& instance, const RunLoopFunctions& loop, const Options& options,
               const HostState& host, const std::function<void()>& during, std::ostream& out,
               std::ostream& err) {
    // Brackets can have been opened before the editor, so the count is taken here and only the
    // difference is printed.
    const int bracketsBefore = host.userInterfaceBrackets;
    {
        // Lives in a block of its own, so that brackets the plug-in closes while the session ends
        // are in the totals printed below.
        EditorSession session(instance, loop.getFd, loop.runDue, out, options.timings);
        out << "testhost: the editor opened inside " << host.userInterfaceBrackets - bracketsBefore
            << " user-interface bracket(s)" << std::endl;
        session.pumpUntilIdle();
        if (options.timings)
            printOpenTimings(session.openTimings(), out, err);
        for (const std::string& line : options.consoleLines) {
            sendConsoleLine(instance, line);
            out << "testhost: sent the console line \"" << line << "\"" << std::endl;
            // Pumped after each line, so that work the line leaves on the run loop gets its turn
            // before the next line is sent.
            session.pumpUntilIdle();
        }
        // With neither a screenshot nor a pump time, an editor without processing gets -1 below
        // and stays until the user closes it. After processing the same case gets 0, so that the
        // run ends by itself.
        const bool waitForUser = options.screenshotPath.empty() && options.pumpMs == 0;
        if (during) {
            during();
            session.pump(waitForUser ? 0 : options.pumpMs);
            session.pumpUntilIdle();
        }
        if (!options.screenshotPath.empty()) {
            // Thrown as a file failure, so that the run ends with ExitFile; the session is
            // destroyed as the exception leaves the block.
            if (!session.screenshot(options.screenshotPath, err))
                throw FileFailed("cannot take the editor's screenshot");
            out << "Wrote " << options.screenshotPath << std::endl;
        }
        if (!during)
            session.pump(waitForUser ? -1 : options.pumpMs);
        session.close();
    }
    out << "Closed the editor; user-interface brackets: " << host.userInterfaceBrackets << " begun, "
        << host.userInterfaceEnds << " ended"
        << (host.userInterfaceDepth == 0 ? ", none open" : ", some open") << std::endl;
}

// Takes one instance through its whole life. A failed step throws, the instance's destructor sends
// selector 7 if destroy() has not, and the handlers at the end choose the exit code. Only
// FileFailed and CallFailed are caught here, so errors of other types must be turned into one of
// them.
int runInstance(PluginCoreCallbackFunction callback, const RunLoopFunctions& loop, const Options& options,
                std::ostream& out, std::ostream& err) {
    // Declared outside the try block so that it outlives the instance, which holds its address and
    // may call back even while it is being deleted.
    HostState host;
    host.log = &out;
    try {
        std::vector<std::uint8_t> stateIn;
        std::int32_t stateVersion = 0;
        if (!options.stateInPath.empty()) {
            // Read before the instance is made, so that an unreadable file ends the run with
            // nothing to undo.
            stateIn = readStateFile(options.stateInPath);
            stateVersion = stateVersionOf(callback, makeKey(options));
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
                // The handlers below do not catch a plain runtime_error, so the writer's error is
                // turned into one they know.
                throw FileFailed(e.what());
            }
        }

        PluginInstance::Creation creation;
        creation.wrapperCallback = &wrapperCallback;
        creation.userData = &host;
        creation.key = makeKey(options);
        creation.sampleRate = options.sampleRate;
        creation.channelConfiguration = options.channels;
        // Declared after the state bytes and the writer, so that it is destroyed before them when
        // an exception unwinds the block.
        PluginInstance instance(callback, creation);
        // Flushed: whoever watches the output knows the instance is up.
        out << "Created an instance at " << instance.address() << std::endl;

        if (!options.stateInPath.empty())
            restoreState(instance, stateVersion, options.stateInPath, stateIn, out);
        // One stretch of playing: the block size first, then selector 5 to activate, the blocks,
        // and selector 6. Kept as a function so that it can run directly or inside the editor
        // session.
        const auto runProcessing = [&] {
            Int32Record hint{static_cast<std::int32_t>(options.blockFrames)};
            expectOk(instance.call(38, 1, &hint), "giving the block size", 38);
            expectOk(instance.call(5, 1, nullptr), "activating the instance", 5);
            RunSummary summary;
            try {
                summary = processAudio(instance, loop, options, writer.get(), out, err);
                // Finished before the summary, so that a write error ends the run as a failure and
                // no "Wrote" line appears. A stop request also leads here, and the file then holds
                // the frames played so far.
                if (writer)
                    writer->finish();
            } catch (const std::runtime_error& e) {
                // A CallFailed passes unchanged to keep its own exit code. Any other runtime_error
                // is taken for the writer's and becomes a FileFailed.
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
        };
        // With the editor, processing is handed over as a function; an empty one tells runEditor
        // that there is nothing to play.
        if (options.editor) {
            // Processing runs while the editor shows.
            runEditor(instance, loop, options, host,
                      processing ? std::function<void()>(runProcessing) : nullptr, out, err);
        } else {
            // With a pump time of 0 this still gives the run loop one turn before processing.
            pumpUntil(loop, std::chrono::steady_clock::now() + std::chrono::milliseconds(options.pumpMs));
            if (processing)
                runProcessing();
        }

        // Comes after playing and before deletion, since the plug-in must be alive to give its
        // state and the file should hold the state the run ended with.
        if (!options.stateOutPath.empty())
            saveState(instance, options.stateOutPath, out);

        // Called here instead of leaving it to the destructor, because the destructor drops the
        // code and an error should fail the run.
        expectOk(instance.destroy(), "deleting the instance", 7);
        // The run loop may still hold work of the deleted instance.
        pumpUntil(loop, std::chrono::steady_clock::now());
        out << "Deleted the instance\n";
        return ExitOk;
    } catch (const FileFailed& e) {
        // Flushed first, so that earlier output stands before the error when both streams go to
        // the same place.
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

// Does no more than store into a lock-free atomic, so a signal handler may call it.
void requestStop() noexcept {
    g_stopRequested.store(true);
}

bool stopRequested() noexcept {
    return g_stopRequested.load();
}

// Relaxed order is enough, because the counter does not announce any other data to its reader.
void noteProgress() noexcept {
    g_progress.fetch_add(1, std::memory_order_relaxed);
}

unsigned progress() noexcept {
    return g_progress.load(std::memory_order_relaxed);
}

// Goes from the executable's folder to the lib folder beside it: /opt/x/bin/testhost gives
// /opt/x/lib/libDe6Redariz.so. When the executable's path is unknown the answer is the bare name,
// which PluginLibrary takes from the current folder.
std::string defaultLibraryPath() {
    const auto executable = Platform::systemInfo().executablePath();
    if (!executable)
        return "libDe6Redariz.so";
    return (std::filesystem::path(*executable).parent_path().parent_path() / "lib" / "libDe6Redariz.so")
        .string();
}

// Goes from options to library to plug-in, and answers the exit code of the first step that fails.
// Bad usage and help return before the library is loaded.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Cleared on entry, so that a stop left over from an earlier run in the same process does not
    // end this one.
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
    // Declared outside the try block, because the function pointers taken from it are used until
    // the end of this function.
    std::unique_ptr<PluginLibrary> library;
    try {
        library = std::make_unique<PluginLibrary>(path);
    } catch (const PluginLibrary::LoadFailed& e) {
        err << "testhost: " << e.what() << "\n";
        return ExitLoad;
    }
    const PluginCoreCallbackFunction callback = library->callback();

    int result = ExitOk;
    if (options.describe)
        result = describe(callback, options, out, err);
    // With both options given, the instance is made only when describing has worked, so a failed
    // description keeps its exit code.
    if (result == ExitOk && options.create)
        result = runInstance(callback, RunLoopFunctions{library->runLoopGetFd(), library->runLoopRunDue()},
                             options, out, err);
    return result;
}

} // namespace TestHost
