#pragma once

#include "Canvas/UI/DrawContext.h"

#include "kvbase/util/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace UI::Native {

// Asking the user for files and folders: blocking calls on the
// user-interface thread that show a chooser drawn by the toolkit (the
// current folder, its listing, a name field, the filters, OK and Cancel),
// modal on the thread's run loop while the thread's other windows take no
// input. Paths are Util::Path Strings; a null String is the answer to
// Cancel and to every failure. Without a display the chooser answers as
// if cancelled.
//
// Threads: the user-interface thread; each call returns when the chooser
// is closed.

// One entry of a chooser's filter list: a display name and its patterns
// ("*.png", several separated by ";").
struct FileFilter {
    String name;
    String patterns;
    bool operator==(const FileFilter&) const = default;
};

enum class FileDialogKind : std::int32_t { Open, Save, Folder };

// What a chooser is asked to show.
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    WindowHandle owner = 0;
    String title;
    // The folder it starts in, in folder form; empty for the user's home.
    String initialFolder;
    // The name field's first text, already cut to the name limit.
    String initialName;
    std::vector<FileFilter> filters;
    // 0-based; -1 without filters.
    std::int32_t filterIndex = -1;
    bool multipleSelection = false;
    // Added, after a ".", to a typed save name without an extension.
    String defaultExtension;
};

// What the user chose: the folder shown at the end and the names chosen in
// it (a name may also be an absolute path typed in the field). A folder
// chooser answers with the folder alone.
struct FileDialogAnswer {
    bool confirmed = false;
    String folder;
    std::vector<String> names;
    std::int32_t filterIndex = -1;
};

// The argument record of the open dialog.
struct FileDialogOptions {
    String initialFolder;
    String initialFileName;
    String filterNames;
    String filterPatterns;
    std::int32_t filterIndex = 0;
    String title;
    WindowHandle owner = 0;
    // Set to the initial filter index (-1 without filters) before the
    // chooser opens; not written afterwards.
    std::int32_t* filterIndexOutput = nullptr;
    // Not null: several files may be chosen; they go into the list and the
    // call answers a null path.
    std::vector<String>* results = nullptr;
    // ".png\n": kept for callers that fill it; the open chooser adds no
    // extension.
    String defaultExtensions;
};

// Opens an existing file. With a result list the chosen paths go there and
// the answer is null.
String showOpenFileDialog(const String& initialFolder, const String& initialName, const String& filterNames,
                          const String& filterPatterns, std::int32_t filterIndex, const String& title,
                          WindowHandle owner, std::vector<String>* results);
String showOpenFileDialogWithOptions(const FileDialogOptions& options);
// Names a file to write. The filter-index output (when given) holds the
// initial index (-1 without filters) while the chooser is up and the chosen
// filter when the user confirms; Cancel leaves it. With
// defaultExtensionFromName, a typed name without an extension gets the
// initial name's.
String showSaveFileDialog(const String& initialFolder, const String& initialName, const String& filterNames,
                          const String& filterPatterns, std::int32_t filterIndex, const String& title,
                          WindowHandle owner, std::int32_t* filterIndexOutput, bool defaultExtensionFromName);
// Picks a folder; answered in folder form (with a trailing "/").
String browseForFolder(const String& initialFolder, const String& title, WindowHandle owner);

// Scripted answers in place of the chooser (tests, automation): the
// function answers, or gives nothing to show the chooser after all. An
// empty function removes it.
using FileDialogScript = std::function<std::optional<FileDialogAnswer>(const FileDialogRequest& request)>;
void setFileDialogScript(FileDialogScript script);

// The rules the choosers follow, on their own.
namespace FileDialogRules {

// The longest initial name, in UTF-16 units, a chooser starts with.
constexpr std::size_t kNameLimit = 1023;
// The most paths one multiple selection gives.
constexpr std::size_t kMaxSelectedFiles = 100000;

// Display names and patterns separated by "\n", paired in order until the
// names run out (a name without a pattern gets an empty one). Empty names:
// no filters.
std::vector<FileFilter> filters(const String& names, const String& patterns);
// Whether a file name matches one of the ";"-separated patterns ("*" any
// run, "?" one character, ASCII case ignored). Empty patterns and "*.*"
// match everything.
bool matches(const String& fileName, const String& patterns);
// The initial name cut to kNameLimit UTF-16 units (never inside a
// character).
String initialName(const String& name);
// The extension after the name's last ".", when there is one that is not
// its first character; else empty.
String defaultExtensionFrom(const String& name);
// A typed name given the default extension when it has none.
String withDefaultExtension(const String& name, const String& extension);
// The path of one name in a folder: an absolute name stands alone.
String pathIn(const String& folder, const String& name);
// The paths of a multiple selection: each name in the folder, at most
// kMaxSelectedFiles of them.
std::vector<String> selection(const String& folder, const std::vector<String>& names);

} // namespace FileDialogRules

} // namespace UI::Native
