#include "platform/RegularFile.h"
#include "platform/BufferedFile.h"
#include "platform/DynamicLoader.h"
#include "support/FileText.h"

#include "support/FifoInPlace.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::RegularFile;

class RegularFileTest : public ::testing::Test {
protected:
    fs::path put(const std::string& name, const std::string& text) const {
        std::ofstream(root / name, std::ios::binary) << text;
        return root / name;
    }

    // A Unix socket bound at path (-1 when it cannot be); the caller closes it.
    static int bindSocket(const fs::path& path) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(socket);
            return -1;
        }
        return socket;
    }

    TestSupport::TempFolder temp{"kv-regular"};
    const fs::path& root = temp.path();
};

TEST_F(RegularFileTest, ARegularFileOpensWithItsSizeAndReadsAsUsual) {
    const fs::path file = put("data.bin", "twelve bytes");
    fs::create_symlink(file, root / "link.bin");
    for (const fs::path& path : {file, root / "link.bin"}) {
        SCOPED_TRACE(path);
        const RegularFile opened = RegularFile::openForReading(path.string());
        ASSERT_TRUE(opened.isOpen());
        EXPECT_EQ(opened.size(), 12);
        EXPECT_EQ(::fcntl(opened.descriptor(), F_GETFL) & O_NONBLOCK, 0) << "waits as usual again";
        EXPECT_NE(::fcntl(opened.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
        char bytes[12];
        EXPECT_EQ(::read(opened.descriptor(), bytes, sizeof bytes), 12);
        EXPECT_EQ(std::string(bytes, sizeof bytes), "twelve bytes");
    }
}

// What a folder or a setting may name instead of a file: each is refused at
// once, with errno telling why, and nothing stays open.
TEST_F(RegularFileTest, EverythingButARegularFileIsRefusedWithoutWaiting) {
    FifoInPlace fifo(root / "pipe");
    fs::create_symlink(fifo.path(), root / "link-to-pipe");
    fs::create_directories(root / "folder");
    const fs::path socketPath = root / "socket";
    const int listener = bindSocket(socketPath);
    ASSERT_GE(listener, 0);
    struct Case {
        fs::path path;
        int reason;
    } const cases[] = {
        {fifo.path(), EINVAL},
        {root / "link-to-pipe", EINVAL},
        {socketPath, ENXIO},
        {root / "folder", EISDIR},
        {root / "missing", ENOENT},
        {"/dev/null", EINVAL},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        bool open = true;
        int reason = 0;
        EXPECT_TRUE(fifo.returnsWithoutWaiting([&] {
            open = RegularFile::openForReading(c.path.string()).isOpen();
            reason = errno;
        }));
        EXPECT_FALSE(open);
        EXPECT_EQ(reason, c.reason) << std::strerror(reason);
    }
    ::close(listener);
}

TEST_F(RegularFileTest, AFileOverTheBoundIsRefusedBeforeItIsRead) {
    const fs::path file = put("sized.bin", "");
    fs::resize_file(file, 4096);
    EXPECT_TRUE(RegularFile::openForReading(file.string(), 4096).isOpen());
    errno = 0;
    EXPECT_FALSE(RegularFile::openForReading(file.string(), 4095).isOpen());
    EXPECT_EQ(errno, EFBIG);
}

// The plug-in's own file is read where its writer writes it: through the
// user's own links at its name (one with a second name too, in a folder
// only the user may write), and through no other link: another user's, or
// the user's with a second name in a folder others may write (ELOOP).
TEST_F(RegularFileTest, ThePluginsOwnFileIsReadThroughTheUsersOwnLinksAlone) {
    const fs::path kept = put("kept.dat", "the user's cache");
    ::chmod(kept.c_str(), 0600);
    fs::create_directories(root / "own");
    fs::create_directories(root / "shared");
    fs::permissions(root / "shared", fs::perms(0777));
    fs::create_symlink(kept, root / "own" / "direct.dat");
    fs::create_symlink("direct.dat", root / "own" / "two-in-a-row.dat");
    fs::create_symlink(kept, root / "own" / "snapshot.dat");
    ASSERT_EQ(::link((root / "own" / "snapshot.dat").c_str(), (root / "own" / "second-name.dat").c_str()), 0);
    fs::create_symlink(kept, root / "shared" / "snapshot.dat");
    ASSERT_EQ(
        ::link((root / "shared" / "snapshot.dat").c_str(), (root / "shared" / "second-name.dat").c_str()), 0);
    const bool anotherUsersLink = ::geteuid() == 0;
    fs::create_symlink(kept, root / "own" / "planted.dat");
    if (anotherUsersLink) {
        ASSERT_TRUE(TestSupport::giveToAnotherUser((root / "own" / "planted.dat").string()));
    }
    const struct {
        const char* name;
        int reason;
    } cases[] = {
        {"own/direct.dat", 0},
        {"own/two-in-a-row.dat", 0},
        {"own/snapshot.dat", 0},
        {"shared/snapshot.dat", ELOOP},
        {"own/planted.dat", anotherUsersLink ? ELOOP : 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const RegularFile opened = RegularFile::openForReading(
            (root / c.name).string(), RegularFile::kAnySize, RegularFile::Origin::PluginsOwn);
        EXPECT_EQ(opened.isOpen(), c.reason == 0);
        if (c.reason == 0)
            EXPECT_EQ(opened.size(), 16);
        else
            EXPECT_EQ(errno, c.reason) << std::strerror(errno);
    }
}

TEST_F(RegularFileTest, ReleaseHandsTheDescriptorOverAndMovesCarryIt) {
    RegularFile opened = RegularFile::openForReading(put("a.txt", "a").string());
    ASSERT_TRUE(opened.isOpen());
    RegularFile moved = std::move(opened);
    EXPECT_FALSE(opened.isOpen());
    ASSERT_TRUE(moved.isOpen());
    const int descriptor = moved.release();
    EXPECT_FALSE(moved.isOpen());
    EXPECT_EQ(moved.release(), -1);
    EXPECT_EQ(::fcntl(descriptor, F_GETFD) >= 0, true) << "still open, now the caller's";
    ::close(descriptor);
}

// What a person may pick as the file to write: a regular file is replaced, a
// new one created, the file a link of the user's own leads to replaced (the
// link kept); anything else, there or at the name, is refused at once, left
// as it was, with errno telling why.
TEST_F(RegularFileTest, OnlyARegularFileIsWrittenAndNothingWaits) {
    FifoInPlace fifo(root / "pipe");
    FifoInPlace readFifo(root / "read-pipe");
    fs::create_symlink(fifo.path(), root / "link-to-pipe");
    const fs::path old = put("old.txt", std::string(300, 'x'));
    fs::create_symlink(old, root / "link-to-old");
    fs::create_directories(root / "folder");
    const fs::path socketPath = root / "socket";
    const int listener = bindSocket(socketPath);
    ASSERT_GE(listener, 0);
    // A reader at the other end does not make it a file either.
    const int reader = ::open(readFifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct Case {
        fs::path path;
        int reason;
    } const cases[] = {
        {root / "new.txt", 0},
        {old, 0},
        {root / "link-to-old", 0},
        {fifo.path(), EINVAL},
        {readFifo.path(), EINVAL},
        {root / "link-to-pipe", EINVAL},
        {socketPath, EINVAL},
        {"/dev/null", EINVAL},
        {root / "folder", EISDIR},
        {root / "missing" / "new.txt", ENOENT},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int reason = -1;
        EXPECT_TRUE(fifo.returnsWithoutWaiting(
            [&] { reason = RegularFile::writeWhole(c.path.string(), "new content"); }));
        EXPECT_EQ(reason, c.reason) << std::strerror(reason);
        if (c.reason == 0) {
            std::ifstream in(c.path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new content");
        }
    }
    char buffer[64];
    EXPECT_LT(::read(reader, buffer, sizeof buffer), 1) << "nothing went into the FIFO";
    EXPECT_TRUE(fs::is_fifo(fifo.path()));
    EXPECT_TRUE(fs::is_symlink(root / "link-to-old")) << "the file it leads to is replaced, the link kept";
    EXPECT_EQ(TestSupport::readFileText(old), "new content");
    EXPECT_TRUE(fs::is_symlink(root / "link-to-pipe"));
    ::close(reader);
    ::close(listener);

    EXPECT_EQ(RegularFile::failureText(EINVAL), "it is not a regular file");
    EXPECT_EQ(RegularFile::failureText(EISDIR), "it is a folder");
    EXPECT_EQ(RegularFile::failureText(ENOENT), "No such file or directory");
}

// A write the file system cuts short (here the process's file size limit)
// is a failure, not a shorter file reported as written. The limit is set in
// a child process, so that nothing else of the test program meets it.
TEST_F(RegularFileTest, AShortWriteIsAFailure) {
    const fs::path file = root / "big.txt";
    // Made before the fork: the child allocates nothing.
    const std::string path = file.string();
    const std::string bytes(1000, 'x');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(RegularFile::writeWhole(path, bytes) & 0x7F);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "a new name that failed leaves nothing";
    EXPECT_TRUE(TestSupport::temporariesBeside(file).empty());
}

// The stream opener behind every framework file: reading wants a regular
// file, writing a file that does not wait for a reader.
TEST_F(RegularFileTest, BufferedFilesNeverWaitOnAFifo) {
    FifoInPlace fifo(root / "pipe");
    const Platform::FileOpenFlags reads{.read = true};
    const Platform::FileOpenFlags writes{.write = true, .create = true, .truncate = true};
    const Platform::FileOpenFlags appends{.write = true, .append = true, .create = true};
    for (const auto& [flags, mode] :
         {std::pair{reads, "rb"}, std::pair{writes, "wb"}, std::pair{appends, "ab"}}) {
        SCOPED_TRACE(mode);
        std::FILE* stream = nullptr;
        EXPECT_TRUE(fifo.returnsWithoutWaiting(
            [&] { stream = Platform::openBufferedFile(fifo.path(), flags, mode); }));
        EXPECT_EQ(stream, nullptr);
        if (stream)
            std::fclose(stream);
    }

    // A reader at the other end does not make it a file to write.
    const int reader = ::open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    errno = 0;
    std::FILE* stream = Platform::openBufferedFile(fifo.path(), writes, "wb");
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(errno, EINVAL);
    if (stream)
        std::fclose(stream);
    ::close(reader);

    // Devices still take writes.
    stream = Platform::openBufferedFile("/dev/null", writes, "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fputs("gone", stream) >= 0, true);
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_TRUE(fs::is_fifo(fifo.path())) << "left as it was";
}

TEST_F(RegularFileTest, ALibraryPathNamingAFifoIsRefusedWithoutWaiting) {
    FifoInPlace fifo(root / "libEngine.so");
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_TRUE(fifo.returnsWithoutWaiting([&] { handle = Platform::openLibrary(fifo.path().string()); }));
    EXPECT_EQ(handle, nullptr);
    Platform::closeLibrary(handle);
    handle = reinterpret_cast<void*>(1);
    EXPECT_TRUE(
        fifo.returnsWithoutWaiting([&] { handle = Platform::openOwnedLibrary(fifo.path().string()); }));
    EXPECT_EQ(handle, nullptr);
    Platform::closeLibrary(handle);
}

// The loader hands back a library it holds under the same name: the second
// library must still be its own file, not the first one handed back.
TEST(OwnedLibraries, TwoLoadedInTurnAreEachTheirOwnFile) {
    void* first = Platform::openOwnedLibrary(KV_OWNED_LIBRARY_FIRST);
    ASSERT_NE(first, nullptr);
    void* second = Platform::openOwnedLibrary(KV_OWNED_LIBRARY_SECOND);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(Platform::librarySymbol(first, "KvSomethingElse"), nullptr);
    EXPECT_NE(Platform::librarySymbol(second, "KvDesktopModuleOpen"), nullptr);
    // The same file again is the same library.
    void* again = Platform::openOwnedLibrary(KV_OWNED_LIBRARY_FIRST);
    EXPECT_EQ(again, first);
    for (void* handle : {again, second, first})
        Platform::closeLibrary(handle);
}

} // namespace
