// Owned loads of spoiled copies of a small shared object of our own: each is
// refused, with the reason, before the system's loader maps it (a copy cut
// short would fault the process there); and what a load leaves behind names
// the real file, whatever link led to it.

#include "platform/AccountTables.h"
#include "platform/DynamicLoader.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<char>;

// A file that cannot be opened gives an empty vector and no error, so a caller that goes on to
// read headers has to check the size first.
Bytes readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const Bytes& bytes) {
    // The unnamed stream is gone at the end of this statement, which flushes and closes the file.
    // The mode is then set outright: a new file gets 0666 less the umask, and a write bit left to
    // group or others could change the verdict a test waits for.
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    ::chmod(file.c_str(), 0644);
}

// The reference points into the vector's own storage: the bytes must hold a whole Elf64_Ehdr, and
// a resize or assign may leave the reference dangling.
Elf64_Ehdr& header(Bytes& bytes) {
    return *reinterpret_cast<Elf64_Ehdr*>(bytes.data());
}

// Finds the table through e_phoff anew on each call, so it can be used only while that field and
// the bytes behind it are intact. The index is not checked against e_phnum.
Elf64_Phdr& segment(Bytes& bytes, std::size_t index) {
    return reinterpret_cast<Elf64_Phdr*>(bytes.data() + header(bytes).e_phoff)[index];
}

// Where the segment that ends last in the file ends.
std::size_t endOfLastSegment(Bytes& bytes) {
    // Segments need not stand in the order of their ends, hence the maximum over all. With one at
    // 0 of 0x500 bytes and one at 0x2e00 of 0x230, the result is 0x3030; section headers may
    // follow, so the file itself can be longer.
    std::size_t end = 0;
    for (std::size_t i = 0; i < header(bytes).e_phnum; ++i)
        end = std::max<std::size_t>(end, segment(bytes, i).p_offset + segment(bytes, i).p_filesz);
    return end;
}

class OwnedLibrary : public ::testing::Test {
protected:
    // A second call with the same name overwrites the first file.
    fs::path place(const std::string& name, const Bytes& bytes) {
        const fs::path file = m_folder.path() / (name + ".so");
        writeBytes(file, bytes);
        return file;
    }

    TestSupport::TempFolder m_folder{"kv-owned-library"};
};

TEST_F(OwnedLibrary, ASpoiledFileIsRefusedWithItsReasonBeforeTheLoaderMapsIt) {
    const Bytes intact = readBytes(KV_OWNED_LIBRARY_FIRST);
    // The spoilers below work on header fields in place, so a library that could not be read ends
    // the test here.
    ASSERT_GT(intact.size(), sizeof(Elf64_Ehdr));
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing and get the bytes to
        // spoil as their argument.
        void (*spoil)(Bytes& bytes);
        const char* reason; // a word of the problem; null when loaded
    };
    // UINT64_MAX - 8 makes sums wrap: with a size of 0x100 bytes the end would come out as 0xf7,
    // inside the file, so a bare offset plus size compared with the file's size would let it
    // through. The cut to 20 bytes keeps e_ident, e_type and e_machine (16 + 2 + 2), so the kind
    // still reads as right and only the length is wrong. PN_XNUM in e_phnum is ELF's mark for a
    // count kept elsewhere, in the first section header.
    const Case cases[] = {
        {"intact", [](Bytes&) {}, nullptr},
        {"one byte short of its last segment",
         [](Bytes& bytes) { bytes.resize(endOfLastSegment(bytes) - 1); }, "cut short"},
        {"cut in its program header table",
         [](Bytes& bytes) { bytes.resize(header(bytes).e_phoff + sizeof(Elf64_Phdr) / 2); }, "cut short"},
        {"cut in its ELF header", [](Bytes& bytes) { bytes.resize(20); }, "cut short"},
        {"a segment's offset past every size",
         [](Bytes& bytes) { segment(bytes, 0).p_offset = UINT64_MAX - 8; }, "cut short"},
        {"a segment's size past every size",
         [](Bytes& bytes) { segment(bytes, 1).p_filesz = UINT64_MAX - 8; }, "cut short"},
        {"its header table's offset past every size",
         [](Bytes& bytes) { header(bytes).e_phoff = UINT64_MAX - 8; }, "cut short"},
        {"empty", [](Bytes& bytes) { bytes.clear(); }, "kind"},
        {"text",
         [](Bytes& bytes) {
             bytes.assign({'n', 'o', 't', ' ', 'E', 'L', 'F'});
         },
         "kind"},
        {"32-bit", [](Bytes& bytes) { header(bytes).e_ident[EI_CLASS] = ELFCLASS32; }, "kind"},
        {"big-endian", [](Bytes& bytes) { header(bytes).e_ident[EI_DATA] = ELFDATA2MSB; }, "kind"},
        {"another machine", [](Bytes& bytes) { header(bytes).e_machine = EM_AARCH64; }, "kind"},
        {"a program", [](Bytes& bytes) { header(bytes).e_type = ET_EXEC; }, "kind"},
        {"a relocatable object", [](Bytes& bytes) { header(bytes).e_type = ET_REL; }, "kind"},
        {"headers of another size", [](Bytes& bytes) { header(bytes).e_phentsize = sizeof(Elf64_Phdr) + 8; },
         "kind"},
        {"no program headers", [](Bytes& bytes) { header(bytes).e_phnum = 0; }, "kind"},
        {"more program headers than the header can count",
         [](Bytes& bytes) { header(bytes).e_phnum = PN_XNUM; }, "kind"},
    };
    for (const Case& spoiled : cases) {
        SCOPED_TRACE(spoiled.name);
        Bytes bytes = intact;
        spoiled.spoil(bytes);
        const fs::path file = place(spoiled.name, bytes);
        const char* problem = Platform::ownedLibraryProblem(file.string());
        // Starts as a text, so that the intact case proves a successful load sets it to null.
        const char* loadProblem = "none";
        void* handle = Platform::openOwnedLibrary(file.string(), &loadProblem);
        if (!spoiled.reason) {
            // The message is streamed only when the check fails, and then problem is not null.
            EXPECT_EQ(problem, nullptr) << problem;
            EXPECT_NE(handle, nullptr) << (loadProblem ? loadProblem : "");
            EXPECT_EQ(loadProblem, nullptr);
        } else {
            // strstr needs a string, so an absent problem ends the test before it.
            ASSERT_NE(problem, nullptr);
            EXPECT_NE(std::strstr(problem, spoiled.reason), nullptr) << problem;
            EXPECT_EQ(handle, nullptr);
            // Compares texts, not pointers: the load has to give the same reason as the check on
            // its own.
            EXPECT_STREQ(loadProblem, problem);
        }
        // Refused cases come here with a null handle, which closeLibrary has to accept.
        Platform::closeLibrary(handle);
    }
}

TEST_F(OwnedLibrary, AFileOthersMayChangeOrNoFileIsRefusedWithItsReason) {
    // Mode 0646 is 0644 plus the write bit of others (02), set after place() because writeBytes
    // gives its files 0644.
    const fs::path writable = place("world-writable", readBytes(KV_OWNED_LIBRARY_FIRST));
    ::chmod(writable.c_str(), 0646);
    struct Case {
        std::string path;
        const char* reason;
    };
    // An existing folder is answered like a missing file, and a relative path is refused for its
    // form, not for being absent.
    const Case cases[] = {
        {writable.string(), "changed by others: the others-write bit of its mode 0646"},
        {(m_folder.path() / "missing.so").string(), "missing"},
        {m_folder.path().string(), "missing"},
        {"relative.so", "absolute"},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.path);
        const char* problem = Platform::ownedLibraryProblem(refused.path);
        ASSERT_NE(problem, nullptr);
        EXPECT_NE(std::strstr(problem, refused.reason), nullptr) << problem;
        // Null here, so a refusal that sets no reason fails the comparison below.
        const char* loadProblem = nullptr;
        EXPECT_EQ(Platform::openOwnedLibrary(refused.path, &loadProblem), nullptr);
        EXPECT_STREQ(loadProblem, problem);
    }
}

// A module in a folder this user may not enter, or one it may not read,
// is there: the words name the permission, not a missing file.
TEST_F(OwnedLibrary, AFileThisUserMayNotReadIsRefusedForThePermission) {
    ::chmod(m_folder.path().c_str(), 0755);
    // The folder is filled first and closed after, since with mode 0 its owner, unless root, could
    // not write into it. It gets 0700 back at the end so that it can be emptied.
    const fs::path locked = m_folder.path() / "locked";
    fs::create_directory(locked);
    const fs::path inLocked = locked / "module.so";
    writeBytes(inLocked, readBytes(KV_OWNED_LIBRARY_FIRST));
    const fs::path unreadable = place("unreadable", readBytes(KV_OWNED_LIBRARY_FIRST));
    ::chmod(locked.c_str(), 0);
    ::chmod(unreadable.c_str(), 0);
    struct Case {
        fs::path path;
        std::string words;
    };
    // Whole sentences are compared here, as the folder named has to be the one that is closed and
    // not the temporary one above it.
    const Case cases[] = {
        {inLocked,
         "cannot be read: this user may not enter its folder " + locked.string() + " (permission denied)"},
        {unreadable, "cannot be read: this user may not read the file (permission denied)"},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.path);
        // Root passes both permission checks, so the question is put as a user without that right.
        // Null becomes "(none)", since a std::string cannot be made from a null pointer.
        const std::string problem = TestSupport::asUnprivilegedUser([&] {
            const char* words = Platform::ownedLibraryProblem(refused.path.string());
            return std::string(words ? words : "(none)");
        });
        EXPECT_EQ(problem, refused.words);
    }
    ::chmod(locked.c_str(), 0700);
}

// Users and groups as a test sets them, around the real owner and group of
// the test's files.
class TableOfAccounts final : public Platform::AccountTables {
public:
    std::optional<User> user(std::uint32_t id) const override {
        const auto found = users.find(id);
        // The User is wrapped by hand because std::nullopt and a bare User have no common type for
        // the two arms.
        return found == users.end() ? std::nullopt : std::optional<User>(found->second);
    }
    std::optional<Group> group(std::uint32_t id) const override {
        const auto found = groups.find(id);
        return found == groups.end() ? std::nullopt : std::optional<Group>(found->second);
    }
    // Keeps two answers apart: nullopt when users cannot be listed at all, an empty vector when
    // nobody has the group. The owner is in the list too when the group is its primary one, so
    // finding one user does not yet make the group shared.
    std::optional<std::vector<User>> usersOfPrimaryGroup(std::uint32_t group) const override {
        if (!listable)
            return std::nullopt;
        std::vector<User> sharing;
        for (const auto& [id, user] : users)
            if (user.primaryGroup == group)
                sharing.push_back(user);
        return sharing;
    }

    // Each key has to be the id that its record holds; the tests fill both maps directly and
    // nothing else keeps the two in step.
    std::map<std::uint32_t, User> users;
    std::map<std::uint32_t, Group> groups;
    bool listable = true;
};

// A file its group may write is its owner's alone when that group is the
// owner's private one (a user's own group, as a umask of 002 leaves builds
// and unpacked files): accepted then, refused with the bit and the group
// when the group is shared, and never when every user may write it.
TEST_F(OwnedLibrary, GroupWriteIsAcceptedOnlyForTheOwnersPrivateGroup) {
    const fs::path file = place("library", readBytes(KV_OWNED_LIBRARY_FIRST));
    // The test may run under any account, so the real owner and group are asked for and the tables
    // are built around them.
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    const std::uint32_t owner = status.st_uid;
    const std::uint32_t gid = status.st_gid;
    // Any uid but the owner's will do; it needs no real account because the table supplies one.
    const std::uint32_t other = owner + 4242;
    struct Case {
        const char* name;
        mode_t mode;
        std::vector<std::string> members; // of the file's group
        bool ownersPrimaryGroup;          // the file's group is the owner's primary group
        bool othersPrimaryGroup;          // ... and another user's, "bob"
        bool groupKnown;
        bool usersListable;
        std::vector<std::string> reason; // words of the problem; empty when accepted
    };
    // The group's write bit is 020: 0775, 0664 and 0666 have it, 0755 and 0602 do not, so in the
    // shared group that cannot write the members do not matter. Where 0666 sets both bits, the
    // reason asked for is that of others. In the case of another user's primary group the member
    // list is empty, and bob is found only through his own entry, whose primary group is gid.
    const Case cases[] = {
        {"private group, as a build with umask 002 leaves it", 0775, {}, true, false, true, true, {}},
        {"private group that lists its owner", 0664, {"owner"}, true, false, true, true, {}},
        {"a shared group that cannot write", 0755, {"owner", "bob"}, true, false, true, true, {}},
        {"a group with another member",
         0775,
         {"owner", "bob"},
         true,
         false,
         true,
         true,
         {"changed by others", "group-write bit", "0775", "staff (gid " + std::to_string(gid) + ")",
          "another member, bob"}},
        {"another user's primary group too",
         0664,
         {},
         true,
         true,
         true,
         true,
         {"group-write bit", "primary group of another user too, bob"}},
        {"not the owner's primary group",
         0664,
         {},
         false,
         false,
         true,
         true,
         {"group-write bit", "not the primary group of its owner owner"}},
        {"a group the system does not know",
         0664,
         {},
         true,
         false,
         false,
         true,
         {"group-write bit", "unknown"}},
        {"users that cannot be listed",
         0664,
         {},
         true,
         false,
         true,
         false,
         {"group-write bit", "cannot be listed"}},
        {"every user may write",
         0666,
         {},
         true,
         false,
         true,
         true,
         {"others-write bit", "0666", "every user"}},
        {"only others may write", 0602, {}, true, false, true, true, {"others-write bit", "0602"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TableOfAccounts accounts;
        // gid + 1 stands for any group but the file's own.
        accounts.users[owner] = {"owner", owner, each.ownersPrimaryGroup ? gid : gid + 1};
        if (each.othersPrimaryGroup)
            accounts.users[other] = {"bob", other, gid};
        // Without an entry group(gid) gives nullopt, which is how a case makes the group unknown.
        if (each.groupKnown)
            accounts.groups[gid] = {"staff", gid, each.members};
        accounts.listable = each.usersListable;
        // One file serves all the cases, so each sets its whole mode before asking.
        ASSERT_EQ(::chmod(file.c_str(), each.mode), 0);
        const char* problem = Platform::ownedLibraryProblem(file.string(), accounts);
        if (each.reason.empty()) {
            EXPECT_EQ(problem, nullptr) << problem;
            continue;
        }
        ASSERT_NE(problem, nullptr);
        // Each of the words must be in the problem, in whatever order.
        for (const std::string& words : each.reason)
            EXPECT_NE(std::strstr(problem, words.c_str()), nullptr) << "\"" << words << "\" in: " << problem;
    }
}

// A file owned by another user than the one running the process, or root, is
// refused whatever its mode; it names the owner.
TEST_F(OwnedLibrary, AFileOfAnotherUserIsRefusedNamingItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const fs::path file = place("theirs", readBytes(KV_OWNED_LIBRARY_FIRST));
    constexpr std::uint32_t kStranger = 64999;
    ASSERT_EQ(::chown(file.c_str(), kStranger, kStranger), 0);
    // No write bit for group or others, so ownership alone can be the ground for refusal.
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    TableOfAccounts accounts;
    accounts.users[kStranger] = {"stranger", kStranger, kStranger};
    accounts.groups[kStranger] = {"stranger", kStranger, {}};
    const char* problem = Platform::ownedLibraryProblem(file.string(), accounts);
    ASSERT_NE(problem, nullptr);
    EXPECT_NE(std::strstr(problem, "owned by stranger (uid 64999)"), nullptr) << problem;
    // The system may have no account for this uid, so only the refusal is checked and not its
    // words.
    EXPECT_NE(Platform::ownedLibraryProblem(file.string()), nullptr) << "by the system's tables";
}

// A plug-in folder whose name holds a newline: the process's map writes the
// newline as "\012", which led nowhere.
TEST_F(OwnedLibrary, ALibraryInAFolderWhoseNameHoldsANewlineIsKnownByItsName) {
    const fs::path folder = m_folder.path() / "plug\nins";
    fs::create_directories(folder);
    const fs::path copy = folder / "copy.so";
    writeBytes(copy, readBytes(KV_OWNED_LIBRARY_FIRST));
    void* handle = Platform::openOwnedLibrary(copy.string());
    ASSERT_NE(handle, nullptr);
    // The symbol serves only as an address inside the library; it is not called.
    const void* symbol = Platform::librarySymbol(handle, "KvSomethingElse");
    EXPECT_EQ(Platform::modulePathContaining(symbol).value_or("none"), copy.string());
    // The path is built from the folder of the module that holds the address, so asking for the
    // library's own name must lead back to copy.
    const std::optional<std::string> beside = Platform::pathBesideModule(symbol, "copy.so");
    EXPECT_EQ(beside.value_or("none"), copy.string());
    const char* problem = beside ? Platform::ownedLibraryProblem(*beside) : "none";
    EXPECT_EQ(problem, nullptr) << problem;
    Platform::closeLibrary(handle);
}

// The loader's own record of a library (what backtraces, debuggers and
// sanitizers print) names its real file, and so does the module's path,
// though a link led to it.
TEST_F(OwnedLibrary, ALibraryLoadedThroughALinkIsKnownByItsRealFile) {
    // Links in the build folder's own path are resolved too, or the comparisons below would fail
    // on them.
    const fs::path real = fs::canonical(KV_OWNED_LIBRARY_FIRST);
    // The link keeps the file's name and differs in its folder, so the folder alone shows which
    // path was reported.
    const fs::path link = m_folder.path() / "link" / real.filename();
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link);
    struct Case {
        const char* name;
        // The lambdas fit openOwnedLibrary, whose second argument has a default, to this type of
        // one argument.
        void* (*open)(const std::string& path);
        bool loadedByRealPath; // a plain load keeps the name it was given
    };
    const Case cases[] = {
        {"owned", [](const std::string& path) { return Platform::openOwnedLibrary(path); }, true},
        {"plain", [](const std::string& path) { return Platform::openLibrary(path); }, false},
    };
    for (const Case& load : cases) {
        SCOPED_TRACE(load.name);
        void* handle = load.open(link.string());
        ASSERT_NE(handle, nullptr);
        void* symbol = Platform::librarySymbol(handle, "KvSomethingElse");
        EXPECT_EQ(Platform::modulePathContaining(symbol).value_or("none"), real.string());
        // core.so need not exist: only the folder counts, and it must be the real file's, not the
        // link's.
        EXPECT_EQ(Platform::pathBesideModule(symbol, "core.so").value_or("none"),
                  (real.parent_path() / "core.so").string());
        if (load.loadedByRealPath) {
            Dl_info info{};
            // dladdr answers 0 when no loaded object holds the address, and dli_fname then has no
            // name to compare.
            ASSERT_NE(dladdr(symbol, &info), 0);
            EXPECT_STREQ(info.dli_fname, real.c_str());
        }
        // The loader hands out an object that is still loaded when the same file is opened again,
        // under its first name, so one case has to be closed before the next opens.
        Platform::closeLibrary(handle);
    }
}

// A library and what may lie in a core's place: the library again under
// another name (a link, a copy) is the library; another library is not.
TEST_F(OwnedLibrary, TellsTheFileOfALoadedModuleAndItsCopiesFromOthers) {
    void* handle = Platform::openOwnedLibrary(KV_OWNED_LIBRARY_FIRST);
    ASSERT_NE(handle, nullptr);
    const void* symbol = Platform::librarySymbol(handle, "KvSomethingElse");
    const fs::path link = m_folder.path() / "link.so";
    // The target is made absolute because a relative one would be read from the link's folder.
    fs::create_symlink(fs::canonical(KV_OWNED_LIBRARY_FIRST), link);
    const fs::path copy = m_folder.path() / "copy.so";
    // A copy has an inode of its own, so only its content ties it to the loaded file.
    fs::copy_file(KV_OWNED_LIBRARY_FIRST, copy);
    struct Case {
        fs::path path;
        bool isTheModule;
    };
    const Case cases[] = {
        {KV_OWNED_LIBRARY_FIRST, true},          {link, true}, {copy, true}, {KV_OWNED_LIBRARY_SECOND, false},
        {m_folder.path() / "missing.so", false},
    };
    for (const Case& file : cases) {
        SCOPED_TRACE(file.path.string());
        EXPECT_EQ(Platform::isFileOfModule(file.path.string(), symbol), file.isTheModule);
    }
    EXPECT_TRUE(Platform::inSameModule(symbol, Platform::librarySymbol(handle, "KvSomethingElse")));
    // readBytes is part of the test program, which is a loaded module too, but another one.
    EXPECT_FALSE(Platform::inSameModule(symbol, reinterpret_cast<const void*>(&readBytes)));
    EXPECT_FALSE(Platform::inSameModule(symbol, nullptr));
    Platform::closeLibrary(handle);
}

} // namespace
