/*
 * Turns the test editor's arguments into an options record or one error text, and writes the help
 * text. parse walks the arguments once, checks each value as it meets it and stops at the first
 * error; only after a walk without errors does it check the modes that exclude each other. The
 * number helpers leave their output untouched on failure, so a refused value does not replace a
 * default. Both parse and usage take the kinds of malformed reply from malformedKinds, so a new
 * row there is accepted and listed without a change here.
 */
#include "EditorOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace TestEditor {

namespace {

// Takes decimal digits and nothing else. The digit test comes first because strtoull would skip
// leading spaces and accept a sign, turning "-1" into the largest 64-bit value.
// 18446744073709551616 passes that test but is one too large, which strtoull reports through
// errno.
bool parseUnsigned(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    value = parsed;
    return true;
}

// strtod stops at the first character it cannot use, so "440x" leaves end on the x and is refused.
// It also reads "inf" and "nan" and gives infinity for "1e999"; the finite test refuses these.
bool parsePositiveNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0))
        return false;
    value = parsed;
    return true;
}

} // namespace

EditorOptions::Parsed EditorOptions::parse(const std::vector<std::string>& args) {
    Parsed result;
    EditorOptions& o = result.options;
    bool signalChosen = false;
    // Refuses a second signal option even when it repeats the first, as in "--tone 440 --tone
    // 880". The other options may be repeated, and the last value wins.
    const auto chooseSignal = [&](Signal signal, const std::string& option) {
        if (signalChosen) {
            result.error = "only one of --tone, --wav and --ramp may be given (" + option + ")";
            return false;
        }
        signalChosen = true;
        o.signal = signal;
        return true;
    };

    for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
        const std::string& option = args[i];
        // An option that needs a value must be listed here as well as in the chain below; left
        // out, its value would be read as the next option.
        const bool takesValue = option == "--endpoint" || option == "--block" || option == "--tone" ||
                                option == "--wav" || option == "--stall-after" || option == "--malformed" ||
                                option == "--log";
        std::string value;
        if (takesValue) {
            if (i + 1 >= args.size()) {
                result.error = "option '" + option + "' needs a value";
                break;
            }
            value = args[++i];
        }

        if (option == "--help" || option == "-h") {
            o.help = true;
        } else if (option == "--endpoint") {
            if (value.empty())
                result.error = "option '--endpoint' needs a value";
            o.endpoint = value;
        } else if (option == "--block") {
            std::uint64_t block = 0;
            // The range is checked while the number still has 64 bits: 4294967808 would become 512
            // when cut to 32 bits.
            if (!parseUnsigned(value, block) || block == 0 || block > kMaxBlockSize)
                result.error = "--block wants a whole number from 1 to " + std::to_string(kMaxBlockSize) +
                               ", not '" + value + "'";
            else
                o.blockSize = static_cast<std::uint32_t>(block);
        } else if (option == "--tone") {
            // If a signal was already chosen, the && skips the number check, so chooseSignal's
            // error is not overwritten.
            if (chooseSignal(Signal::Tone, option) && !parsePositiveNumber(value, o.toneHz))
                result.error = "--tone wants a frequency in Hz above 0, not '" + value + "'";
        } else if (option == "--wav") {
            if (chooseSignal(Signal::Wav, option)) {
                if (value.empty())
                    result.error = "option '--wav' needs a value";
                o.wavPath = value;
            }
        } else if (option == "--ramp") {
            chooseSignal(Signal::Ramp, option);
        } else if (option == "--busy") {
            o.busy = true;
        } else if (option == "--silent") {
            o.silent = true;
        } else if (option == "--stall-after") {
            std::uint64_t count = 0;
            if (!parseUnsigned(value, count))
                result.error = "--stall-after wants a whole number of requests, not '" + value + "'";
            else
                o.stallAfter = count;
        } else if (option == "--malformed") {
            o.malformed = malformedKindFromName(value);
            if (!o.malformed) {
                result.error = "unknown --malformed kind '" + value + "'; known kinds:";
                for (const auto& info : malformedKinds())
                    result.error += std::string(" ") + info.name;
            }
        } else if (option == "--log") {
            if (value.empty())
                result.error = "option '--log' needs a value";
            o.logPath = value;
        } else {
            result.error = "unknown option '" + option + "'";
        }
    }
    if (result.error.empty()) {
        // Counted after the loop so that the order of the options does not matter. "--stall-after
        // 0" counts as given, because has_value looks at presence and not at the number.
        const int modes =
            int(o.busy) + int(o.silent) + int(o.stallAfter.has_value()) + int(o.malformed.has_value());
        if (modes > 1)
            result.error = "--busy, --silent, --stall-after and --malformed exclude each other";
    }
    return result;
}

std::string EditorOptions::usage() {
    std::ostringstream text;
    // The endpoint and block sizes come from the constants, but the 440 Hz is typed into the text
    // and must follow toneHz's default by hand.
    text << "Usage: testeditor [options]\n"
            "\n"
            "Stands in for the companion audio editor: a ZeroMQ REP server that answers the\n"
            "monitor plug-in's \"CONNECT_REQUEST\" with \"CONNECT_OK\" and its\n"
            "\"SINK_REQUEST_AUDIO\" with the blocks asked for of a stereo test signal\n"
            "(a request for 0 blocks gets one block). Stops on SIGINT or SIGTERM.\n"
            "\n"
            "Options:\n"
            "  --endpoint ADDR    bind here (default "
         << kDefaultEndpoint
         << ")\n"
            "  --block N          frames per channel in each block, 1 to "
         << kMaxBlockSize << " (default " << kDefaultBlockSize
         << ")\n"
            "  --tone HZ          a sine at -12 dBFS in both channels (default, 440 Hz)\n"
            "  --wav FILE         a WAV file in a loop (16/24/32-bit PCM or float, mono or\n"
            "                     stereo); its rate must be the client's, or it is told busy\n"
            "  --ramp             the numbered ramp: left = (n mod 2^22) / 2^22 for frame n,\n"
            "                     right = left - 1\n"
            "  --busy             answer every request with \"CONNECT_BUSY\"\n"
            "  --silent           never answer (only the first request is received)\n"
            "  --stall-after N    answer N requests, then fall silent\n"
            "  --malformed KIND   answer with a malformed reply of this kind:\n";
    for (const auto& info : malformedKinds())
        text << "                       " << info.name << ": " << info.description << "\n";
    text << "  --log FILE         one line per request into FILE (default: standard output)\n"
            "  --help             this text\n"
            "\n"
            "Exit status: 0 after a clean stop or --help, 1 when the server cannot start\n"
            "(endpoint in use, unreadable WAV or log file), 2 for a wrong command line.\n";
    return text.str();
}

} // namespace TestEditor
