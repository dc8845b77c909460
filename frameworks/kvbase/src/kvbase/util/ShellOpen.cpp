#include "kvbase/util/ShellOpen.h"

#include "kvbase/util/Path.h"
#include "platform/ProgramLauncher.h"

#include <atomic>
#include <string>
#include <vector>

namespace Util {
namespace {

const char kOpener[] = "xdg-open";

std::atomic<std::int64_t> g_openUrlGraceMs{1000};

String anchorFor(checked_value<std::int32_t> topic, unsigned int topicCount, const HelpTopic* topics) {
    if (!topic.valid || topics == nullptr) {
        return String();
    }
    for (unsigned int i = 0; i < topicCount; ++i) {
        if (topics[i].topic == topic.value) {
            return String(topics[i].anchor);
        }
    }
    return String();
}

} // namespace

bool openUrl(const String& urlOrPath) {
    if (urlOrPath.isEmpty() || urlOrPath.startsWith("-")) {
        return false;
    }
    // The opener resolves "file://" URLs to their program itself, so every
    // text takes the same path.
    const std::vector<std::string> arguments = {kOpener, urlOrPath.toStdString()};
    return Platform::programLauncher()->launchAndWatch(arguments,
                                                       std::chrono::milliseconds(g_openUrlGraceMs.load()));
}

void setOpenUrlGraceForTesting(std::chrono::milliseconds grace) {
    g_openUrlGraceMs.store(grace.count());
}

bool openHelpDocument(const String& path, checked_value<std::int32_t> topic, unsigned int topicCount,
                      const HelpTopic* topics) {
    const String native = Path::toNative(path);
    const String lower = native.toLower();
    if (lower.endsWith(".html") || lower.endsWith(".htm")) {
        const String url = Path::toFileUrl(Path::fromString(native));
        if (url.isEmpty())
            return false;
        // The anchor goes behind the URL: in the path its "#" would be
        // escaped as a character of the file name.
        return openUrl(url + anchorFor(topic, topicCount, topics));
    }
    // A PDF, or a compiled help file whose topics no viewer here can reach:
    // either is opened whole, by its absolute path.
    return openUrl(Path::toNative(Path::fromString(native)));
}

} // namespace Util
