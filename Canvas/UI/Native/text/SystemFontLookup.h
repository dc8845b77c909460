#pragma once

#include "platform/FontEngine.h"

#include "kvbase/util/String.h"

#include <vector>

namespace UI {

// Finding the file of an installed font by family name and style.
//
// The installed fonts are listed by name, "<Family>[ Bold][ Italic]
// (TrueType)", with files relative to the font folders. A request matches a
// name that starts with the family in capitals, followed by " BOLD" and then
// " ITALIC" as asked. The first pass takes, for a regular request, only the
// family's own "(TrueType)" or "(OpenType)" entry; when it finds nothing a
// second pass takes any name that starts that way (still not the bold or
// italic one for a regular request). Only the first match counts: its file
// is looked for in each font folder in turn, and a file that is in none of
// them is not found, even when a later name would be.
//
// The families the toolkit's layouts and fallback fonts name ("Arial",
// "Tahoma", "Arial Unicode MS", "MS Shell Dlg", "New Gulim", "Microsoft
// JhengHei") may not be installed; a request for one of them that finds
// nothing tries the installed families that stand in for it, in order. Any
// other unknown family is not found.
//
// User-interface thread (the font engine locks its own list).

// The stand-ins for a family, best first (compared without regard to ASCII
// case); empty for any other family.
std::vector<String> fontFaceAliases(const String& face);

// The full path of the family's installed file, or a null String; through
// the installed font engine, with the stand-ins above.
String findSystemFontFile(const String& face, bool bold, bool italic);

// The same search over a given list and folders (folder form), without
// stand-ins.
String findSystemFontFileIn(const std::vector<Platform::FontEngine::InstalledFont>& installed,
                            const std::vector<String>& folders, const String& face, bool bold, bool italic);

} // namespace UI
