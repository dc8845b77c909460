#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <chrono>
#include <cstdint>

// Handing URLs and documents to the desktop's opener (xdg-open). The text is
// passed as one argument to the program, never through a shell; a text that
// begins with "-" is refused so that it cannot pass for an option. Nothing
// here throws. Any thread may call these; each watches the opener for about a
// second at most.
namespace Util {

// One entry of a help document's topic table: the anchor (such as "#tuner")
// that stands for a topic number in a web-page help document.
struct HelpTopic {
    std::int32_t topic;
    const char* anchor;
};

// True when the opener was started with the URL or path and either exited
// with status 0 within about a second or still runs then (a browser it
// started can keep it running); the caller waits that second at most. An
// empty text starts nothing.
bool openUrl(const String& urlOrPath);
// How long openUrl watches the opener; tests that read what a recording
// opener wrote make it long enough for any machine.
void setOpenUrlGraceForTesting(std::chrono::milliseconds grace);

// Opens a help document: a web page (".html", ".htm") at the anchor of the
// first table entry for `topic`, when that anchor is not empty; a ".pdf"; or
// any other file, such as a compiled help file, which is handed to the opener
// as it is (the topic is ignored: no viewer here knows its topics). True when
// the document was handed over.
bool openHelpDocument(const String& path, checked_value<std::int32_t> topic = {}, unsigned int topicCount = 0,
                      const HelpTopic* topics = nullptr);

} // namespace Util
