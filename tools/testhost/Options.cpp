/*
 * Turns the command line into an Options record and that record into the plug-in key, and holds
 * the --help text. parseOptions walks the arguments once from left to right, so a repeated
 * single-valued option keeps its last value, and the first error ends the walk with a message.
 * Checks that need several options together, such as the audio length against the sample rate and
 * channel layout, wait until the walk is over. makeKey relies on the name length that parseOptions
 * enforces.
 */
#include "Options.h"

#include "WavWriter.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace TestHost {

// The defaults and limits are written out here by hand, apart from the code that applies them. A
// changed initializer in Options or a changed kMaxBlockFrames needs the same change in this text;
// the --block entry, for instance, repeats both 65536 and 512.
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
                           "  --speed FACTOR      pace the blocks at FACTOR times the wall clock (a host\n"
                           "                      that fills its buffers ahead); implies --realtime\n"
                           "  --out FILE.wav      write what the plug-in played to a WAV file of 32-bit\n"
                           "                      float samples (one channel per output channel)\n"
                           "  --state-in FILE     restore the plug-in's state from FILE before processing\n"
                           "                      (selector 31)\n"
                           "  --state-out FILE    save the plug-in's state to FILE at the end (selector 31)\n"
                           "  --editor            open the plug-in's editor (selector 28/0) in a window\n"
                           "                      of this host on the X display (DISPLAY), pump the run\n"
                           "                      loop until the window is closed (or for --pump-ms when\n"
                           "                      given), then close it (28/1); with --seconds or --out\n"
                           "                      the audio is processed while the editor is open\n"
                           "  --screenshot FILE.png  with --editor: after the editor's first paint (or,\n"
                           "                      when processing too, after processing), read its\n"
                           "                      window (28/6) back from the X server into FILE.png\n"
                           "  --console LINE      with --editor: once the editor is open, send LINE to the\n"
                           "                      developer console (selector 40, code 0x695034AD), before\n"
                           "                      any screenshot; repeatable, sent in order. A line that\n"
                           "                      opens a message box waits until the box is closed\n"
                           "  --timings           with --editor: after the editor's first paint, print\n"
                           "                      one line with the wall time of the open call (28/0),\n"
                           "                      the time from just before that call until the display\n"
                           "                      shows the first paint, and this thread's CPU time over\n"
                           "                      that span, in milliseconds. The window is read back\n"
                           "                      after each round of the library's run loop; the\n"
                           "                      read-backs' own time is left out\n"
                           "  --help              print this text\n"
                           "\n"
                           "While processing, each change of the plug-in's \"Monitor State\" parameter is\n"
                           "printed as it happens, with the audio time it was read at. Ctrl-C (or SIGTERM)\n"
                           "stops processing or pumping early; the run then ends as if its time were up.\n"
                           "While the plug-in shows a message box or a prompt, the host ends 3 s after the\n"
                           "signal (at once on a second one), without the summary.\n"
                           "\n"
                           "Exit codes: 0 success; 1 a call failed or no instance was made; 2 bad\n"
                           "command line; 3 the library or one of its symbols could not be loaded;\n"
                           "4 a file could not be read or written.\n";

namespace {

// Accepts text only when std::from_chars consumes the whole of it: "512" gives 512, while "512x",
// an empty text, or "4.5" read as an integer give none. A number outside T's range gives none as
// well. Leading spaces and a plus sign are refused. For floating types from_chars does read "inf"
// and "nan", so the callers test such results further.
template <typename T>
std::optional<T> parseNumber(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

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
        // Codes 13 to 34 run in step with their channel count: 13 gives 3 and 34 gives 24. Code
        // 35, codes above 40 and negative codes give 0, which parseOptions turns into an error
        // when audio is to be processed.
        return code >= 13 && code <= 34 ? static_cast<std::uint32_t>(code - 10) : 0;
    }
}

// Options is written as the walk goes, so after an error it still holds what the earlier arguments
// set. File names are only stored here; none is opened or checked for existence.
std::optional<std::string> parseOptions(const std::vector<std::string>& arguments, Options& options) {
    // Set by --seconds and --out alone. It turns on the checks after the loop, so an unknown
    // --channels code passes when neither is given.
    bool processingAsked = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves i onto the option's value, so that the loop does not read the value as an argument
        // of its own. The value is taken whatever it looks like: the -5 of "--pump-ms -5" reaches
        // the range check instead of being an unknown option. None means the option came last on
        // the line.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // The result runs opposite to that of value: a text is the error to return, and none means
        // success. The reference argument stays bound to the option's name after value has moved i
        // on, so the message names the option and not its value. Success also sets create, which
        // is why the branches using this do not.
        auto path = [&](std::string& target) -> std::optional<std::string> {
            const auto text = value();
            if (!text || text->empty())
                return argument + " needs a file name";
            target = *text;
            options.create = true;
            return std::nullopt;
        };
        if (argument == "--help" || argument == "-h") {
            // The walk goes on after this, so a bad argument later on the line still answers an
            // error.
            options.help = true;
        } else if (argument == "--describe") {
            options.describe = true;
        } else if (argument == "--create") {
            options.create = true;
        } else if (argument == "--format" || argument == "--channels" || argument == "--pump-ms") {
            const auto text = value();
            const auto number = text ? parseNumber<std::int32_t>(*text) : std::nullopt;
            // Only --pump-ms is bounded here. A negative --format passes, and a --channels code is
            // judged after the loop, if at all.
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
            // Written as !(x > 0) so that a NaN, for which the comparison is false, is refused
            // along with zero and negative rates; isfinite then refuses "inf". The message uses
            // argument, so it repeats whichever of the two spellings was typed.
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
            // Read as an unsigned type, "-1" fails to parse at all and cannot wrap round to a huge
            // block size.
            const auto number = text ? parseNumber<std::uint32_t>(*text) : std::nullopt;
            if (!number || *number == 0 || *number > kMaxBlockFrames)
                return "--block needs a whole number from 1 to " + std::to_string(kMaxBlockFrames);
            options.blockFrames = *number;
        } else if (argument == "--realtime") {
            // Leaves speed alone, so --realtime and --speed may come in either order with the same
            // result.
            options.realtime = true;
            options.create = true;
        } else if (argument == "--speed") {
            const auto text = value();
            const auto number = text ? parseNumber<double>(*text) : std::nullopt;
            if (!number || !(*number > 0.0) || !std::isfinite(*number))
                return std::string("--speed needs a positive number");
            options.speed = *number;
            options.realtime = true;
            options.create = true;
        } else if (argument == "--out") {
            if (auto problem = path(options.outPath))
                return problem;
            // Without --seconds the length stays 0, so of the checks after the loop only the one
            // on the channel code can then fail.
            processingAsked = true;
        } else if (argument == "--state-in") {
            if (auto problem = path(options.stateInPath))
                return problem;
        } else if (argument == "--state-out") {
            if (auto problem = path(options.stateOutPath))
                return problem;
        } else if (argument == "--editor") {
            options.editor = true;
            options.create = true;
        } else if (argument == "--screenshot") {
            if (auto problem = path(options.screenshotPath))
                return problem;
            // Makes --editor itself optional, as --timings and --console do; create was already
            // set by path.
            options.editor = true;
        } else if (argument == "--timings") {
            options.timings = true;
            options.editor = true;
            options.create = true;
        } else if (argument == "--console") {
            const auto line = value();
            if (!line)
                return std::string("--console needs a line");
            // Appended where other options overwrite, which keeps repeated lines in the order
            // given. An empty line is accepted, unlike an empty file name.
            options.consoleLines.push_back(*line);
            options.editor = true;
            options.create = true;
        } else if (argument == "--key") {
            const auto text = value();
            if (!text)
                return std::string("--key needs a name");
            // A name of exactly kNameSize bytes is refused too, because makeKey needs one byte
            // left over for the terminating zero.
            if (text->size() >= PluginKey::kNameSize)
                return "--key takes at most " + std::to_string(PluginKey::kNameSize - 1) + " bytes";
            options.keyName = *text;
        } else if (!argument.empty() && argument[0] == '-') {
            // Has to follow the known options, since it catches whatever starts with a dash and
            // matched none of them, a lone "-" included.
            return "unknown option " + argument;
        } else if (options.library.empty()) {
            options.library = argument;
        } else {
            return "more than one library given: " + options.library + " and " + argument;
        }
    }
    // --channels, --rate and --seconds may come in any order, so their combination is known only
    // now. "--seconds 5 --channels 99" fails here, because code 99 gives a count of 0.
    if (processingAsked) {
        const std::uint32_t channels = channelCountOf(options.channels);
        if (channels == 0)
            return "--channels " + std::to_string(options.channels) +
                   " names no channel layout this host can feed";
        // Caps the audio at 2^40 frames, about 22.9 million seconds at 48000 Hz. The product is
        // compared as a double and before totalFrames is called, because std::llround gives no
        // specified result for a value outside its integer range.
        if (!(options.seconds * static_cast<double>(options.sampleRate) <=
              static_cast<double>(std::uint64_t{1} << 40)))
            return std::string("--seconds asks for more audio than this host processes");
        // The limit depends on the number of channels, so the count found above is passed and not
        // the code. Without --out this limit does not apply and the cap of 2^40 frames alone
        // holds.
        if (!options.outPath.empty() && options.totalFrames() > WavWriter::maximumFrames(channels))
            return std::to_string(options.totalFrames()) + " frames of " + std::to_string(channels) +
                   " channels do not fit in a WAV file";
    }
    return std::nullopt;
}

PluginKey makeKey(const Options& options) {
    // The zeroed key supplies the name's terminator and clears the bytes behind it. The copy has
    // no bound of its own: keyName must be shorter than PluginKey::kNameSize, which parseOptions
    // ensures for --key and which a changed default in Options has to respect as well.
    PluginKey key{};
    std::memcpy(key.name, options.keyName.data(), options.keyName.size());
    key.format = options.format;
    return key;
}

} // namespace TestHost
