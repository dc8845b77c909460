/*
 * Turns a wrapper format id into its short text by indexing a table, after a range check that
 * sends other ids to "?".
 */
#include "plugincore/PluginFormat.h"

String formatName(std::int32_t format) {
    static const char* const names[] = {"SA",     "DX",     "VST",    "DPM-RT", "DPM-AS", "TDM",
                                        "AAX-RT", "AAX-AS", "AAX-TI", "AU",     "MAS",    "VST3"};
    if (format < 0 || format >= static_cast<std::int32_t>(sizeof names / sizeof names[0]))
        return String("?");
    return String(names[format]);
}
