#pragma once

#include "kvbase/util/BasicError.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <vector>

namespace Util {

// The error of file and folder operations (domain "File"). Besides the
// message it carries the path the operation was about and the C library's
// errno read right after the failing call; neither is part of the message, so
// callers that show them read them separately. Util::File names this type
// Util::File::Error.
class FileError : public BasicError<FileError> {
public:
    // How the constructor stores the path: as given, or converted from the
    // framework form to the native form without a trailing separator
    // (Util::Path::toNative) or ending in one (Util::Path::toBackslashes).
    enum class PathForm { AsGiven, Native, NativeFolder };

    // systemCode stays invalid when no system call failed (the "when not
    // open" errors, path parsing).
    FileError(int code, const char* format, const String& path, checked_value<int> systemCode = {},
              PathForm pathForm = PathForm::AsGiven);

    const String& path() const { return m_path; }
    const checked_value<int>& systemCode() const { return m_systemCode; }
    const std::vector<String>& details() const { return m_details; }

private:
    String m_path;
    checked_value<int> m_systemCode;
    std::vector<String> m_details;
};

} // namespace Util
