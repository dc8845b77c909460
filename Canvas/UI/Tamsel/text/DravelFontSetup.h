#pragma once

#include "Canvas/UI/FontSpec.h"

#include "kvbase/util/String.h"

#include <optional>
#include <vector>

namespace Util {
class ConfigFile;
class PropertySerialization;
} // namespace Util

namespace UI {

class Canvas;

// The style family's font ids: the canvas font ids its windows draw with.
// Layouts and the style sheet name them through the property type
// "Dravel Font" ("FONT_TINY" ... "FONT_EVEN_LARGER_BOLD"; ids 12 to 19 have
// no name).
enum DravelFont : int {
    FONT_TINY = 0,
    FONT_SMALL = 1,
    FONT_NORMAL = 2,
    FONT_LARGE = 3,
    FONT_FIFTEEN_POINT = 4,
    FONT_LARGER = 5,
    FONT_LARGER_BOLD = 6,
    FONT_EVEN_LARGER = 7,
    FONT_HUGE = 8,
    FONT_READOUT = 9,
    FONT_SUPER_HUGE = 10,
    FONT_EVEN_LARGER_BOLD = 11,
};

// The three font files of the family; an empty path lets the font look its
// face up among the system's fonts (and then take its fallback face).
struct DravelFontFiles {
    String regular;
    String semibold;
    String bold;
};

// A font of the family: "Source Sans Pro" from the file (else "Arial"),
// drawn through the AGG outline painter, slightly thinned (weight -0.3) and
// spaced (tracking 0.1).
FontSpec DravelFontSpec(float pointSize, const String& fontFile);

// The files in installFolder when all three are there; otherwise all three
// in the development folder, any still missing there as an empty path.
// rememberedRegular is the regular file's path of an earlier call: when set
// it stands for the installed regular file, and the path chosen here is
// remembered in it.
DravelFontFiles locateDravelFontFiles(const String& installFolder, const String& developmentFolder,
                                      std::optional<String>& rememberedRegular);

// The development folder of the family's files: "resources/fonts" of the
// build tree the running library (or test program) was built in, found from
// the module's own file, never from the working directory. Empty in builds
// that are not developer builds, or when the module's file is unknown.
String dravelDevelopmentFontFolder();

// Registers the thirteen fonts of the family with the canvas, replacing
// what it held under their ids; ids 2, 9, 10, 12, 14, 15 and 16 are left
// alone.
void registerDravelFonts(Canvas& canvas, const DravelFontFiles& files);

// The 20 names of the "Dravel Font" values, by id (null for 12 to 19).
const std::vector<String>& dravelFontNames();
// Registers "Dravel Font" unless the registry knows the name already.
void registerDravelFontType(Util::PropertySerialization& registry);

// Registers "Default Font" (the 17 names of DefaultFont) unless the
// registry knows the name already.
void registerDefaultFontType(Util::PropertySerialization& registry);

// What the plug-in windows do when they give a canvas the wrapper style:
// find the files ("InstallPath" of the configuration, else the development
// folder), register the fonts and the property type. The regular file's
// path is found once per process; later calls keep it.
//
// Threads: the canvas's user-interface thread; several such threads may
// call it at once (the remembered path is behind a lock).
void DravelFontSetup(Canvas& canvas, Util::ConfigFile& config);

} // namespace UI
