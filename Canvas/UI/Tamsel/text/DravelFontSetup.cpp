/*
 * Registers a fixed table of Source Sans Pro fonts on a canvas. DravelFontSetup() ties the steps
 * together: it reads the install folder from the configuration, lets locateDravelFontFiles()
 * choose three font files, hands them to registerDravelFonts() and then registers the names of the
 * font enum. The installed files are used if all three are present, otherwise those of a
 * development folder, and an empty path stands for a file that was not found. The regular file's
 * path is shared by all calls in the process.
 */
#include "Canvas/UI/Tamsel/text/DravelFontSetup.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include "platform/DynamicLoader.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Path.h"

#include "params/PropertySerialization.h"

#include <mutex>

namespace UI {

namespace {

constexpr const char* kRegularFile = "/SourceSansPro-Regular.otf";
constexpr const char* kSemiboldFile = "/SourceSansPro-Semibold.otf";
constexpr const char* kBoldFile = "/SourceSansPro-Bold.otf";

// Only builds the paths and does not look at the disk. An empty folder gives paths at the root,
// such as "/SourceSansPro-Bold.otf".
DravelFontFiles filesIn(const String& folder) {
    return DravelFontFiles{Util::Path::fromString(folder + kRegularFile),
                           Util::Path::fromString(folder + kSemiboldFile),
                           Util::Path::fromString(folder + kBoldFile)};
}

bool present(const String& path) {
    return !path.isEmpty() && Util::Path::exists(path);
}

String presentOrEmpty(const String& path) {
    return present(path) ? path : String("");
}

// One row of the family's font table.
enum class Weight { Regular, Semibold, Bold };
struct DravelFontRow {
    unsigned id;
    float pointSize;
    Weight weight;
    const char* face;         // null: the FontSpec's own
    const char* fallbackFace; // null: the FontSpec's own
    bool plainOutline;        // weight and tracking 0
    bool forceAutohint;
};

// In the order the fonts are registered.
constexpr DravelFontRow kDravelFonts[] = {
    {11, 16, Weight::Bold, "Source Sans Pro Bold", nullptr, true, false},
    {17, 20, Weight::Bold, "Source Sans Pro Bold", nullptr, true, false},
    {3, 10, Weight::Regular, nullptr, nullptr, false, false},
    {1, 12, Weight::Regular, nullptr, nullptr, false, false},
    {0, 13, Weight::Regular, nullptr, nullptr, false, true},
    {4, 14, Weight::Regular, nullptr, nullptr, false, true},
    {18, 15, Weight::Regular, nullptr, nullptr, false, false},
    {5, 16, Weight::Regular, nullptr, nullptr, false, false},
    {6, 20, Weight::Regular, nullptr, nullptr, false, false},
    {7, 24, Weight::Regular, nullptr, nullptr, false, false},
    {19, 24, Weight::Semibold, "Source Sans Pro Semibold", nullptr, false, false},
    {8, 35, Weight::Regular, nullptr, nullptr, false, false},
    {13, 13, Weight::Regular, nullptr, "Tahoma", false, false},
};

} // namespace

// Holds the defaults for the family; registerDravelFonts() replaces single fields from its table
// rows.
FontSpec DravelFontSpec(float pointSize, const String& fontFile) {
    FontSpec spec("Source Sans Pro", pointSize, 1);
    spec.path = fontFile;
    spec.fallbackFace = "Arial";
    spec.weight = -0.3f;
    spec.tracking = 0.1f;
    spec.antialiasMode = 2;
    spec.forceAutohint = false;
    return spec;
}

DravelFontFiles locateDravelFontFiles(const String& installFolder, const String& developmentFolder,
                                      std::optional<String>& rememberedRegular) {
    DravelFontFiles installed = filesIn(installFolder);
    // Once a path is remembered it replaces the one built from installFolder, so a later call with
    // another folder changes only the semibold and bold files.
    if (rememberedRegular)
        installed.regular = *rememberedRegular;
    else
        rememberedRegular = installed.regular;
    // One missing file is enough to leave the installed set, even when the other two exist.
    if (present(installed.regular) && present(installed.semibold) && present(installed.bold))
        return installed;
    // Without a development folder there is nothing to look in: the fonts
    // then come from the system.
    if (developmentFolder.isEmpty()) {
        // The empty path is remembered too: it fails the test above on later calls, so installed
        // files that appear afterwards are not picked up.
        rememberedRegular = String("");
        return DravelFontFiles{String(""), String(""), String("")};
    }
    const DravelFontFiles development = filesIn(developmentFolder);
    // Remembered without a check and tested again on the next call, while the returned paths are
    // blanked if their file is missing.
    rememberedRegular = development.regular;
    return DravelFontFiles{presentOrEmpty(development.regular), presentOrEmpty(development.semibold),
                           presentOrEmpty(development.bold)};
}

String dravelDevelopmentFontFolder() {
#ifdef KV_DEVELOPER_FONT_FOLDER
    // The function passes its own address to find the module that contains this code, which need
    // not be the main executable.
    const std::optional<std::string> module =
        Platform::modulePathContaining(reinterpret_cast<const void*>(&dravelDevelopmentFontFolder));
    // Only an absolute path starting with '/' is accepted; a path such as "C:\..." leads to no
    // development folder.
    if (!module || module->empty() || module->front() != '/')
        return String("");
    return Util::Path::parentDirectory(String(*module)) + KV_DEVELOPER_FONT_FOLDER;
#else
    return String("");
#endif
}

void registerDravelFonts(Canvas& canvas, const DravelFontFiles& files) {
    for (const DravelFontRow& row : kDravelFonts) {
        const String& file = row.weight == Weight::Bold       ? files.bold
                             : row.weight == Weight::Semibold ? files.semibold
                                                              : files.regular;
        FontSpec spec = DravelFontSpec(row.pointSize, file);
        // Null keeps the default: the row with id 13 keeps its face but falls back to "Tahoma",
        // and the other rows fall back to "Arial".
        if (row.face)
            spec.face = row.face;
        if (row.fallbackFace)
            spec.fallbackFace = row.fallbackFace;
        if (row.plainOutline) {
            // Ids 11 and 17 use the bold file with both values at 0 instead of the family's -0.3
            // and 0.1.
            spec.weight = 0.0f;
            spec.tracking = 0.0f;
        }
        spec.forceAutohint = row.forceAutohint;
        canvas.addFont(row.id, spec);
    }
}

const std::vector<String>& dravelFontNames() {
    // Built once on first use and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<String> names = [] {
        std::vector<String> list = {"FONT_TINY",        "FONT_SMALL",         "FONT_NORMAL",
                                    "FONT_LARGE",       "FONT_FIFTEEN_POINT", "FONT_LARGER",
                                    "FONT_LARGER_BOLD", "FONT_EVEN_LARGER",   "FONT_HUGE",
                                    "FONT_READOUT",     "FONT_SUPER_HUGE",    "FONT_EVEN_LARGER_BOLD"};
        // Twelve names are padded with empty strings to twenty, so positions 12 to 19 exist but
        // carry no name.
        list.resize(20);
        return list;
    }();
    return names;
}

void registerDravelFontType(Util::PropertySerialization& registry) {
    // A value beyond the list (a stored id above 19) has no text.
    registry.registerEnum<DravelFont>("Dravel Font", dravelFontNames());
}

void registerDefaultFontType(Util::PropertySerialization& registry) {
    registry.registerEnum<DefaultFont>("Default Font", defaultFontNames());
}

void DravelFontSetup(Canvas& canvas, Util::ConfigFile& config) {
    // The regular file is found on the first call of the process; the other
    // two follow the configuration of each call. Every user-interface
    // thread's editor calls: the remembered path is behind a lock, held only
    // while the files are looked for.
    static std::mutex regularPathMutex;
    static std::optional<String> regularPath;
    const String installFolder = config.getString("InstallPath", String(""));
    const String developmentFolder = dravelDevelopmentFontFolder();
    DravelFontFiles files;
    {
        const std::lock_guard<std::mutex> lock(regularPathMutex);
        files = locateDravelFontFiles(installFolder, developmentFolder, regularPath);
    }
    // Works on the local copy of the paths, so no lock is needed while the canvas takes the fonts.
    registerDravelFonts(canvas, files);
    registerDravelFontType(canvas.propertySerialization());
}

} // namespace UI
