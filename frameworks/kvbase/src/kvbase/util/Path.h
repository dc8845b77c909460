#pragma once

#include "kvbase/util/Result.h"
#include "kvbase/util/String.h"

#include <vector>

// A path is a String of UTF-8 text; these free functions form, take apart and
// normalise such Strings and answer questions about the file system. "/"
// separates and starts an absolute path; a folder path ends in "/"; "\" is an
// ordinary character of a name. A null String stands for no path at all.
// The native form handed to system calls also uses "/", has no trailing
// separator (the root stays "/"), and long-name lookup is the identity.
//
// Stateless and safe to call from any thread, except that relative paths are
// made absolute against the process's current directory and "~" against
// the user's home (Platform::homeFolder) at the time of the call.
namespace Util::Path {

// Forming paths.

// A null String when the text is empty after String::simplified; otherwise the
// path made absolute.
String fromString(const String& path);
// As fromString, then "/" appended unless the path already ends in "/".
String asDirectory(const String& path);
// fromString of the plain concatenation (no separator is inserted).
String join(const String& folder, const String& name);
// asDirectory of the plain concatenation.
String joinDirectory(const String& folder, const String& name);
// The plain concatenation followed by one "/" (none added when it already
// ends in "/"); an empty concatenation stays as it is.
String subfolder(const String& folder, const String& name);
// "~" and "~/..." expanded with the user's home ("/" for a user without
// one); a relative path gets the current directory and "/" in front; an
// absolute path is unchanged.
String makeAbsolute(const String& path);
// True for a non-empty path that does not start with "/".
bool isRelative(const String& path);

// Taking paths apart.

// The last component, trailing "/" ignored.
String fileName(const String& path);
// The file name up to its last "."; the whole file name when it has none.
String baseName(const String& path);
// The file name after its last "."; an empty (non-null) String when it has none.
String extension(const String& path);
// A null String for an empty path; otherwise the containing folder as a
// folder path ("/" for a path directly under the root, and for the root).
String parentDirectory(const String& path);

// Normal forms and comparison. An empty path keeps its text in every form; it
// never turns into the root.

String longPathName(const String& path);
// Runs of "/" collapsed, trailing "/" dropped (the root stays "/"), "."
// components dropped and ".." resolved against the name before it. A ".."
// never removes a ".." before it or the root: "../../x" stays, "/../x" is
// "/x". A relative path that resolves to nothing is ".".
String normalize(const String& path);
// The normalised path ending in exactly one "/".
String directoryForm(const String& path);
String canonical(const String& path);
// The canonical form; the name is kept for callers that hand a folder with a
// trailing separator to the system.
String toBackslashes(const String& path);
// The canonical form without its trailing separator; the form for system calls.
String toNative(const String& path);
String withoutTrailingSlash(const String& path);
// Byte order of the directory forms, ASCII letters lowered.
bool lessNoCase(const String& a, const String& b);
// "file://" and the absolute path, every byte that may not stand in a path
// segment of a URL (RFC 3986 "pchar") escaped as "%XX", "/" kept between the
// segments. "#" and "?" are escaped too, so that a folder named "a#b" is not
// cut at a fragment: a caller appends an anchor to the URL, not to the path.
// A null String for an empty or relative path.
String toFileUrl(const String& path);

// File system.

bool exists(const String& path);
bool isDirectory(const String& path);
// True when the folder was created, false when a folder was already there.
// Recursive creation makes every component that is followed by "/", so pass
// folder paths in folder form. Failures are FileErrors with code 4 ("_wmkdir()
// failed" with errno, or "path parsing failed" for a path without "/").
Result<bool> createDirectory(const String& path, bool recursive);
// Fills names with the names of the folder's subfolders (links to folders
// included) whose names match pattern ("*" when null; one "*" matches any
// run, compared without regard to ASCII case), sorted by bytes. The list is
// cleared first unless append is set; when the folder cannot be read nothing
// is added and the list is not sorted.
void listSubdirectories(const String& folder, std::vector<String>& names, const String& pattern = String(),
                        bool append = false);

} // namespace Util::Path
