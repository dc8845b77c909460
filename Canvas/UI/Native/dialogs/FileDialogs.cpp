/*
 * Turns the arguments of the open, save and folder dialogs into one request, runs it, and turns
 * the answer into full paths. All three go through runChooser(), which reports the dialog to test
 * automation and lets a script set for the thread answer before any window is made. The rules for
 * filters, names and extensions are plain functions without a window, and the chooser uses them
 * too. A null string is returned when the user cancels.
 */
#include "Canvas/UI/Native/dialogs/FileDialogs.h"

#include "Canvas/UI/Native/dialogs/DialogLogRecord.h"
#include "Canvas/UI/Native/dialogs/FileChooser.h"
#include "Canvas/UI/Native/windows/ModalWindowDisabler.h"

#include "kvbase/util/Path.h"
#include "kvtext/Utf8.h"

#include <string>
#include <string_view>

namespace UI::Native {

namespace {

// One script per thread: setting it on another thread has no effect on the dialogs of this one.
FileDialogScript& fileDialogScript() {
    thread_local FileDialogScript current;
    return current;
}

// Takes the text up to the next "\n" off the front; the whole rest when
// there is none.
std::string takeLine(std::string& rest) {
    const std::size_t end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return line;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "*" any run, "?" one byte; ASCII case ignored. Iterative, with one
// backtrack point, so a long name with many stars stays linear enough.
bool globMatches(std::string_view pattern, std::string_view name) {
    // Matching "*.txt" with "a.b.txt", the star first takes nothing, then "a". The "." fits but
    // "b" is not "t", so the star takes "a." and then "a.b", after which ".txt" fits to the end.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // Goes back to just after the latest star and lets it take one more byte. Earlier
            // stars need no second try, since the latest one can absorb whatever they would.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which also match nothing, may be left in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The folder a chooser starts in: the caller's when it is there, else the
// user's home.
String startFolder(const String& folder) {
    if (!Util::Path::toBackslashes(folder).isEmpty() && Util::Path::isDirectory(folder))
        return Util::Path::asDirectory(folder);
    return Util::Path::asDirectory(String("~"));
}

// The record comes first, so a dialog answered by a script is reported as well. The owner is
// disabled only if the chooser is really shown, and leaving the function enables it again before
// the dismissal is reported.
FileDialogAnswer runChooser(const FileDialogRequest& request) {
    const DialogLogRecord record(request.title, String(""));
    if (fileDialogScript()) {
        // A script may decline by returning no answer; the real chooser then runs.
        if (std::optional<FileDialogAnswer> answer = fileDialogScript()(request))
            return *answer;
    }
    const ModalWindowDisabler disabler(request.owner);
    // The system's chooser disables its owner itself; this one stands in for it.
    const ModalWindowDisabler ownerInput(request.owner, ModalWindowDisabler::Targets::Owner);
    return FileChooser::run(request);
}

// Fills what the three kinds share. Multiple selection and the default extension are left to the
// callers, and an index past the last filter is passed on as it is, for the chooser to clamp.
FileDialogRequest makeRequest(FileDialogKind kind, const String& initialFolder, const String& initialName,
                              const String& filterNames, const String& filterPatterns,
                              std::int32_t filterIndex, const String& title, WindowHandle owner) {
    FileDialogRequest request;
    request.kind = kind;
    request.owner = owner;
    request.title = title;
    request.initialFolder = startFolder(initialFolder);
    request.initialName = FileDialogRules::initialName(initialName);
    request.filters = FileDialogRules::filters(filterNames, filterPatterns);
    request.filterIndex = request.filters.empty() ? -1 : filterIndex;
    return request;
}

} // namespace

namespace FileDialogRules {

// Pairs the lines of both texts by position, and the names decide how many filters there are.
// "Text\nAll" with the single pattern line "*.txt" gives All an empty pattern, which matches()
// takes as every file; surplus pattern lines are dropped.
std::vector<FileFilter> filters(const String& names, const String& patterns) {
    std::vector<FileFilter> list;
    std::string nameRest = names.toStdString();
    std::string patternRest = patterns.toStdString();
    while (!nameRest.empty()) {
        String name(takeLine(nameRest));
        String pattern(takeLine(patternRest));
        list.push_back({name, pattern});
    }
    return list;
}

bool matches(const String& fileName, const String& patterns) {
    const std::string all = patterns.toStdString();
    if (all.empty())
        return true;
    const std::string name = fileName.toStdString();
    std::size_t start = 0;
    // Takes the patterns between semicolons one by one, so "*.c; *.h" tries "*.c" and then "*.h"
    // without its space. A semicolon at the end leaves an empty pattern, which matches nothing.
    // The last round sets start past the size and ends the loop.
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        std::string_view pattern(all.data() + start, end - start);
        while (!pattern.empty() && pattern.front() == ' ')
            pattern.remove_prefix(1);
        while (!pattern.empty() && pattern.back() == ' ')
            pattern.remove_suffix(1);
        // "*.*" stands for every file, also those without a ".".
        if (pattern == "*.*" || (!pattern.empty() && globMatches(pattern, name)))
            return true;
        start = end + 1;
    }
    return false;
}

String initialName(const String& name) {
    const std::u32string codes = Util::decodeUtf8SkippingMalformed(name.toStdString());
    std::string out;
    std::size_t units = 0;
    for (char32_t code : codes) {
        // The limit counts UTF-16 units, in which a character from 0x10000 up takes two. Stopping
        // before the character that would pass the limit never leaves half of one.
        units += code >= 0x10000 ? 2 : 1;
        if (units > kNameLimit)
            break;
        Util::appendUtf8(out, code);
    }
    return String(out);
}

String defaultExtensionFrom(const String& name) {
    // The last dot counts, so "a.tar.gz" gives "gz". A name whose only dot comes first, such as
    // ".profile", has no extension.
    const checked_value<unsigned int> dot = name.lastIndexOf('.');
    if (!dot.valid || dot.value == 0)
        return String("");
    return name.mid(dot.value + 1);
}

String withDefaultExtension(const String& name, const String& extension) {
    if (extension.isEmpty() || name.isEmpty())
        return name;
    // Looks at the last path component only, so a dot in a folder's name does not count:
    // "/a.b/notes" with "txt" becomes "/a.b/notes.txt", while "notes.md" stays as it is.
    if (Util::Path::fileName(name).indexOf('.').valid)
        return name;
    return name + String(".") + extension;
}

String pathIn(const String& folder, const String& name) {
    // An absolute name replaces the folder, so a user can type a full path into the name field.
    if (name.startsWith(String("/")))
        return Util::Path::fromString(name);
    return Util::Path::join(Util::Path::asDirectory(folder), name);
}

std::vector<String> selection(const String& folder, const std::vector<String>& names) {
    std::vector<String> paths;
    for (const String& name : names) {
        // Counts the paths kept, so empty names do not use up the limit; names beyond it are
        // dropped.
        if (paths.size() >= kMaxSelectedFiles)
            break;
        if (!name.isEmpty())
            paths.push_back(pathIn(folder, name));
    }
    return paths;
}

} // namespace FileDialogRules

// Replaces the calling thread's script; an empty one brings the real chooser back.
void setFileDialogScript(FileDialogScript script) {
    fileDialogScript() = std::move(script);
}

String showOpenFileDialog(const String& initialFolder, const String& initialName, const String& filterNames,
                          const String& filterPatterns, std::int32_t filterIndex, const String& title,
                          WindowHandle owner, std::vector<String>* results) {
    FileDialogRequest request = makeRequest(FileDialogKind::Open, initialFolder, initialName, filterNames,
                                            filterPatterns, filterIndex, title, owner);
    // Passing a results list is what allows several files.
    request.multipleSelection = results != nullptr;
    const FileDialogAnswer answer = runChooser(request);
    if (!answer.confirmed || answer.names.empty())
        return String();
    // With a list, the returned string is null on success too, so the caller has to look at the
    // list. A cancelled dialog leaves the list as it was.
    if (results) {
        *results = FileDialogRules::selection(answer.folder, answer.names);
        return String();
    }
    return FileDialogRules::pathIn(answer.folder, answer.names.front());
}

String showOpenFileDialogWithOptions(const FileDialogOptions& options) {
    // Written before the dialog runs, so it is set even when the user cancels.
    if (options.filterIndexOutput)
        *options.filterIndexOutput = options.filterNames.isEmpty() ? -1 : options.filterIndex;
    return showOpenFileDialog(options.initialFolder, options.initialFileName, options.filterNames,
                              options.filterPatterns, options.filterIndex, options.title, options.owner,
                              options.results);
}

String showSaveFileDialog(const String& initialFolder, const String& initialName, const String& filterNames,
                          const String& filterPatterns, std::int32_t filterIndex, const String& title,
                          WindowHandle owner, std::int32_t* filterIndexOutput,
                          bool defaultExtensionFromName) {
    FileDialogRequest request = makeRequest(FileDialogKind::Save, initialFolder, initialName, filterNames,
                                            filterPatterns, filterIndex, title, owner);
    if (defaultExtensionFromName)
        request.defaultExtension = FileDialogRules::defaultExtensionFrom(request.initialName);
    // Set before the dialog so that a cancelled one still leaves a value, then replaced on
    // confirmation by the index in use. With three filters and 7 requested, cancelling leaves 7,
    // while confirming without a change gives 2.
    if (filterIndexOutput)
        *filterIndexOutput = request.filterIndex;
    const FileDialogAnswer answer = runChooser(request);
    if (!answer.confirmed || answer.names.empty() || answer.names.front().isEmpty())
        return String();
    if (filterIndexOutput)
        *filterIndexOutput = answer.filterIndex;
    // The answer's name may be absolute, so the extension is added first and pathIn() then decides
    // whether the folder applies.
    const String name = FileDialogRules::withDefaultExtension(answer.names.front(), request.defaultExtension);
    return FileDialogRules::pathIn(answer.folder, name);
}

String browseForFolder(const String& initialFolder, const String& title, WindowHandle owner) {
    FileDialogRequest request = makeRequest(FileDialogKind::Folder, initialFolder, String(""), String(""),
                                            String(""), -1, title, owner);
    // A folder request is answered in the folder member and its list of names stays empty, so only
    // the folder is tested.
    const FileDialogAnswer answer = runChooser(request);
    if (!answer.confirmed || answer.folder.isEmpty())
        return String();
    return Util::Path::asDirectory(answer.folder);
}

} // namespace UI::Native
