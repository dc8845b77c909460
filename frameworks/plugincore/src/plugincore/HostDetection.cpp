/*
 * Maps an executable's file name to a host kind, and a kind to a display name. The kind is the
 * shared key: the rule table yields it, and the name table is indexed by it. Detection asks the
 * given system for the process's file name, lower-cases it and walks the rules in order until one
 * matches, so rule order is part of the behaviour. No state is kept between calls, and both tables
 * are constant.
 */
#include "plugincore/HostDetection.h"

#include "kvbase/util/SystemInfo.h"

#include <string>

namespace HostDetection {

namespace {

// Indexed by kind, so a row's position is its meaning: inserting or reordering rows shifts the
// names of all later kinds unless the rules and constants move too. Too few rows would still
// compile and leave null pointers at the end.
const char* const kDisplayNames[kHostKindCount] = {"Digital Performer",
                                                   "Pro Tools",
                                                   "Pro Tools",
                                                   "Media Composer 7",
                                                   "Media Composer 8",
                                                   "Cubase",
                                                   "Nuendo",
                                                   "Peak",
                                                   "Sample Editor",
                                                   "Wave Editor",
                                                   "SONAR",
                                                   "Wavelab",
                                                   "Sound Forge",
                                                   "Vegas",
                                                   "Audition",
                                                   "Premiere Pro",
                                                   "Soundtrack Pro",
                                                   "Logic Pro",
                                                   "Logic Express",
                                                   "Final Cut Pro",
                                                   "Live",
                                                   "Tracktion",
                                                   "Garageband",
                                                   "DSP Quattro",
                                                   "Reaper",
                                                   "Samplitude",
                                                   "Sequoia",
                                                   "Pyramix",
                                                   "Renoise",
                                                   "DaVinci Resolve",
                                                   "auval",
                                                   "SA Hook",
                                                   "VST Bridge 32",
                                                   "VST Bridge 64",
                                                   "gtest (unit tests)",
                                                   "Qx",
                                                   "Unknown"};

// A rule matches when every word of one of its alternatives occurs in the
// name: {{"a", "b"}} is "a and b", {{"a"}, {"b"}} is "a or b". Unused slots
// are null.
struct Rule {
    // Words must be lower-case, since they are compared with a lower-cased name.
    const char* alternatives[2][2];
    int kind;
};

// In this order: "dp" catches every name that contains it before anything
// else is tried, and "sample editor" must come before "sam".
const Rule kRules[] = {
    {{{"dp"}, {"digital performer"}}, 0},
    {{{"pro", "tools"}}, 2},
    {{{"dsm_server"}, {"mediacomposer"}}, 4},
    {{{"cubase"}}, 5},
    {{{"nuendo"}}, 6},
    {{{"peak"}}, 7},
    {{{"sample", "editor"}}, 8},
    {{{"wave", "editor"}}, 9},
    {{{"sonar"}}, 10},
    {{{"wavelab"}}, 11},
    {{{"forge"}}, 12},
    {{{"vegas"}}, 13},
    {{{"audition"}}, 14},
    {{{"premiere", "pro"}}, 15},
    {{{"soundtrack", "pro"}}, 16},
    {{{"logic", "pro"}}, 17},
    {{{"logic", "express"}}, 18},
    {{{"final", "cut"}}, 19},
    {{{"live"}}, 20},
    {{{"tracktion"}}, 21},
    {{{"garageband"}}, 22},
    {{{"quattro"}}, 23},
    {{{"reaper"}}, 24},
    {{{"sam"}}, 25},
    {{{"sequoia"}}, 26},
    {{{"pyramix"}}, 27},
    {{{"renoise"}}, 28},
    {{{"resolve"}}, 29},
    {{{"auval"}}, 30},
    {{{"pluginhookssa"}, {"sahook"}}, 31},
    {{{"vstbridge32"}}, 32},
    {{{"vstbridge64"}}, 33},
    {{{"otest"}}, 34},
    {{{"unit tests"}, {"xctest"}}, 34},
    {{{"qx"}}, 35},
};

} // namespace

// Words are plain substrings, in any order and without regard to word boundaries: "ProTools" gives
// 2, but "wordpad" gives 0 because it contains "dp". Pass a bare file name, as folder names in a
// path would match too.
int hostKindOfFileName(const String& fileName) {
    const std::string name = fileName.toLower().toStdString();
    for (const Rule& rule : kRules) {
        for (const auto& words : rule.alternatives) {
            // Without this skip an unused alternative, being all null, would match every name, and
            // the first rule with a single alternative would claim every host that reaches it.
            if (!words[0])
                continue;
            // A null second word counts as found, so {"cubase"} needs just its one word.
            bool all = true;
            for (const char* word : words)
                all = all && (!word || name.find(word) != std::string::npos);
            if (all)
                return rule.kind;
        }
    }
    // An empty name also ends here, as no rule word occurs in it.
    return kUnknownHost;
}

int detectHost(const Platform::SystemInfo& system) {
    return hostKindOfFileName(Util::processFileName(system));
}

checked_value<String> hostKindName(int kind) {
    // The "Unknown" row is refused as well, so callers get an invalid result for 36 and not that
    // text.
    if (kind < 0 || kind >= kUnknownHost)
        return checked_value<String>(String(), false);
    return checked_value<String>(String(kDisplayNames[kind]));
}

// An unrecognised host passes through as kind 36, which the name look-up turns into the invalid
// result.
checked_value<String> hostDisplayName(const Platform::SystemInfo& system) {
    return hostKindName(detectHost(system));
}

// Validity tells nothing about whether a version was found; a caller has to look at the text
// itself.
checked_value<String> hostVersionText(const Platform::SystemInfo& system) {
    return checked_value<String>(Util::moduleVersion(system));
}

} // namespace HostDetection
