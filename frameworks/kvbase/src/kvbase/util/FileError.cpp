/*
 * Builds errors of the domain "File" and stores their path in the form the caller chose,
 * converting it once at construction.
 */
#include "kvbase/util/FileError.h"

#include "kvbase/util/Path.h"

namespace Util {

namespace {

String storedPath(const String& path, FileError::PathForm form) {
    switch (form) {
    case FileError::PathForm::Native:
        return Path::toNative(path);
    case FileError::PathForm::NativeFolder:
        return Path::toBackslashes(path);
    case FileError::PathForm::AsGiven:
        break;
    }
    // Reached for AsGiven and for a value outside the enum, so each call returns a path.
    return path;
}

} // namespace

FileError::FileError(int code, const char* format, const String& path, checked_value<int> systemCode,
                     PathForm pathForm)
    : BasicError<FileError>(String("File"), code, format)
    , m_path(storedPath(path, pathForm))
    , m_systemCode(systemCode) {}

} // namespace Util
