/*
 * Copies resource bytes into files below a folder, either directly or as a new folder that appears
 * under its name only when complete. write() does the plain copying; createFolder() wraps it: make
 * a randomly named sibling, put the mark in, write the files, take the mark out, rename. The two
 * archive variants just supply the path list and the lookup. Failures travel back as results
 * carrying a system code.
 */
#include "console/ResourceDump.h"

#include "kvbase/util/Path.h"
#include "platform/RandomBytes.h"
#include "platform/ReplaceFile.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ConsoleCommand {

namespace {

namespace fs = std::filesystem;

// Inside a folder that is still being dumped; gone before it gets its name.
constexpr const char* kUnfinishedMark = ".resource-dump-unfinished";

Util::FileError failure(const char* format, const String& path, int systemCode) {
    return Util::FileError(4, format, path, systemCode, Util::FileError::PathForm::Native);
}

// A fresh folder beside the chosen one, which no other writer picks: the
// chosen name with ".unfinished-" and random letters.
std::optional<fs::path> makeFolderBeside(const fs::path& chosen) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // create_directory() returns false without an error when the directory already exists, and
    // only that leads to another try. After 16 such clashes the code is EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[8] = {};
        if (!Platform::fillRandomBytes(random, sizeof random))
            return std::nullopt;
        std::string suffix;
        // 36 characters, the terminating zero left out: a byte of 40 picks index 4, an "e".
        for (const std::uint8_t byte : random)
            suffix += kLetters[byte % (sizeof kLetters - 1)];
        fs::path folder = chosen;
        // Extends the last name instead of adding a path component, so the folder stays in the
        // same parent and the later rename remains within one directory. "a/res" becomes
        // "a/res.unfinished-" plus eight characters; with a trailing slash it would land inside
        // "a/res", which is why createFolder() strips that first.
        folder += ".unfinished-" + suffix;
        std::error_code error;
        if (fs::create_directory(folder, error))
            return folder;
        if (error) {
            // The caller builds its error from errno, so the code has to be moved there.
            errno = error.value();
            return std::nullopt;
        }
    }
    errno = EEXIST;
    return std::nullopt;
}

} // namespace

Util::Result<> ResourceDump::writeArchive(const String& folder, const Util::ResourceArchive& archive) {
    return write(folder, archive.paths(),
                 [&archive](const String& path) { return archive.findArchived(path); });
}

Util::Result<> ResourceDump::write(const String& folder, const std::vector<String>& paths,
                                   const Lookup& lookup) {
    for (const String& path : paths) {
        // Such a path is passed over without ending the dump or showing in the result.
        if (!Util::ResourceArchive::isResourceName(path))
            continue;
        const String target = Util::Path::join(folder, path);
        const String parent = Util::Path::parentDirectory(target);
        if (!Util::Path::isDirectory(parent)) {
            const Util::Result<bool> created = Util::Path::createDirectory(parent, true);
            if (!created.ok())
                return created.error();
        }
        const Util::ResourceArchive::Bytes bytes = lookup(path);
        // Missing data and zero length both end as an empty file.
        const std::string_view content =
            bytes.data && bytes.size > 0
                ? std::string_view(reinterpret_cast<const char*>(bytes.data), bytes.size)
                : std::string_view();
        if (!Platform::replaceFile(Util::Path::toNative(target).toStdString(), content,
                                   Platform::FileMode::AsChosen))
            return failure("Cannot write the file", target, errno);
    }
    return {};
}

Util::Result<> ResourceDump::createFolder(const String& folder, const std::vector<String>& paths,
                                          const Lookup& lookup) {
    const fs::path chosen(Util::Path::withoutTrailingSlash(Util::Path::toNative(folder)).toStdString());
    const String parent = Util::Path::parentDirectory(Util::Path::withoutTrailingSlash(folder));
    if (!Util::Path::isDirectory(parent)) {
        const Util::Result<bool> created = Util::Path::createDirectory(parent, true);
        if (!created.ok())
            return created.error();
    }
    const std::optional<fs::path> unfinished = makeFolderBeside(chosen);
    if (!unfinished)
        return failure("Cannot create the folder", folder, errno);
    const std::string mark = (*unfinished / kUnfinishedMark).string();
    // The mark is written ahead of the first resource, so a dump interrupted among the files can
    // be told by isUnfinished().
    Util::Result<> result = Platform::replaceFile(mark, "", Platform::FileMode::AsChosen)
                                ? write(String(unfinished->string() + "/"), paths, lookup)
                                : Util::Result<>(failure("Cannot write the file", String(mark), errno));
    if (result.ok()) {
        std::error_code error;
        // The mark goes, then the folder gets its name, each made durable,
        // so that no crash leaves a folder of the chosen name without every
        // file or an unmarked one with a part of them.
        if (!fs::remove(mark, error)) {
            result = failure("Cannot remove the file", String(mark), error.value());
        } else {
            Platform::syncFolder(unfinished->string());
            // If a folder with files in it has turned up under the chosen name, the rename fails
            // rather than replacing it.
            fs::rename(*unfinished, chosen, error);
            if (error)
                result = failure("Cannot rename the folder", folder, error.value());
            else
                Platform::syncFolder(chosen.parent_path().string());
        }
    }
    // Errors of the clean-up are dropped so that the caller gets the failure that stopped the
    // dump.
    if (!result.ok()) {
        std::error_code ignored;
        fs::remove_all(*unfinished, ignored);
    }
    return result;
}

Util::Result<> ResourceDump::createArchiveFolder(const String& folder, const Util::ResourceArchive& archive) {
    return createFolder(folder, archive.paths(),
                        [&archive](const String& path) { return archive.findArchived(path); });
}

bool ResourceDump::isUnfinished(const String& folder) {
    return Platform::nameIsTaken(
        (fs::path(Util::Path::toNative(folder).toStdString()) / kUnfinishedMark).string());
}

} // namespace ConsoleCommand
