#include "platform/linux/x11/X11Clipboard.h"
#include "support/XDisplayRequired.h"

#include "platform/BitmapInfoHeader.h"
#include "platform/RunLoop.h"
#include "platform/linux/x11/X11Connection.h"
#include "support/ChildProcess.h"
#include "support/OwnXServer.h"
#include "support/PngSize.h"
#include "support/RunLoopPump.h"
#include "support/ScopedEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;
using Platform::ClipboardBackend;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The CLIPBOARD selection on the test display, checked against xclip as
// another program. Skipped without a display unless KV_REQUIRE_X is set.
class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        char pattern[] = "/tmp/kv_clipboard_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        loop = Platform::RunLoop::forCurrentThread();
        clipboard = std::make_shared<Platform::X11::Clipboard>();
    }
    void TearDown() override {
        clipboard.reset();
        if (!folder.empty())
            fs::remove_all(folder);
    }

    // Runs the thread's loop (which serves the other programs' requests)
    // until done() holds; false at the deadline, which only bounds a hang.
    bool pumpUntil(const std::function<bool()>& done) { return TestSupport::pumpRunLoopUntil(*loop, done); }

    // What `xclip -selection clipboard -o [-t target]` prints, while this
    // thread serves it.
    std::string xclipOutput(const std::string& target = {}) {
        std::vector<std::string> arguments{"/usr/bin/xclip", "-selection", "clipboard", "-o"};
        if (!target.empty())
            arguments.insert(arguments.end(), {"-t", target});
        const fs::path out = folder / "out", err = folder / "err";
        ChildProcess xclip(arguments, out, err);
        std::optional<int> status;
        EXPECT_TRUE(
            pumpUntil([&] { return (status = xclip.waitFor(std::chrono::milliseconds(0))).has_value(); }));
        std::ifstream file(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // xclip owning CLIPBOARD with the file's bytes under a target, until it
    // is stopped.
    std::unique_ptr<ChildProcess> xclipOwning(const std::string& bytes, const std::string& target) {
        const fs::path in = folder / "in";
        std::ofstream(in, std::ios::binary) << bytes;
        auto owner = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/xclip", "-selection", "clipboard", "-i", "-quiet", "-t",
                                     target, in.string()},
            (folder / "owner.out").string(), (folder / "owner.err").string());
        // Owned once xclip itself answers with the bytes (before, the
        // previous owner may answer for the target).
        EXPECT_TRUE(pumpUntil([&] { return xclipOutput(target) == bytes; }));
        return owner;
    }

    fs::path folder;
    std::shared_ptr<Platform::RunLoop> loop;
    std::shared_ptr<Platform::X11::Clipboard> clipboard;
};

TEST_F(X11ClipboardTest, TextWeSetReadsBackInEachTextTarget) {
    ASSERT_TRUE(clipboard->replaceContents(
        0, {{ClipboardBackend::textFormat, bytesOf(std::string("h\xC3\xA9llo") + '\0')}}));
    EXPECT_EQ(xclipOutput(), "h\xC3\xA9llo") << "UTF8_STRING, without the terminator";
    EXPECT_EQ(xclipOutput("STRING"), "h\xE9llo") << "Latin-1";
    const std::string targets = xclipOutput("TARGETS");
    for (const char* target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT"})
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
    EXPECT_EQ(targets.find("image/bmp"), std::string::npos);

    Bytes back;
    EXPECT_TRUE(clipboard->getData(0, ClipboardBackend::textFormat, 100, back));
    EXPECT_EQ(back, bytesOf(std::string("h\xC3\xA9llo") + '\0'));
}

TEST_F(X11ClipboardTest, ARegisteredFormatIsTheAtomOfItsName) {
    const auto format = clipboard->registerFormat("Quorlan_Audio_SliderValue");
    ASSERT_GE(format, 0xC000u);
    ASSERT_TRUE(
        clipboard->replaceContents(0, {{format, bytesOf("0.25 dB")},
                                       {ClipboardBackend::textFormat, bytesOf(std::string("0.25") + '\0')}}));
    EXPECT_EQ(xclipOutput("Quorlan_Audio_SliderValue"), "0.25 dB");
    EXPECT_EQ(xclipOutput(), "0.25");
}

TEST_F(X11ClipboardTest, WeReadWhatAnotherProgramOwns) {
    const auto format = clipboard->registerFormat("Quorlan_Audio_ScrubTextValue");
    {
        const auto owner = xclipOwning("from xclip", "UTF8_STRING");
        EXPECT_TRUE(clipboard->hasFormat(ClipboardBackend::textFormat));
        EXPECT_FALSE(clipboard->hasFormat(format));
        Bytes text{1, 2, 3};
        EXPECT_FALSE(clipboard->getData(0, ClipboardBackend::textFormat, 10, text))
            << "11 bytes with the NUL";
        EXPECT_EQ(text, (Bytes{1, 2, 3}));
        EXPECT_TRUE(clipboard->getData(0, ClipboardBackend::textFormat, 11, text));
        EXPECT_EQ(text, bytesOf(std::string("from xclip") + '\0'));
    }
    {
        const auto owner = xclipOwning("12.5", "Quorlan_Audio_ScrubTextValue");
        Bytes value;
        EXPECT_TRUE(clipboard->hasFormat(format));
        EXPECT_TRUE(clipboard->getData(0, format, 100, value));
        EXPECT_EQ(value, bytesOf("12.5"));
    }
}

TEST_F(X11ClipboardTest, LargeDataGoesInPiecesBothWays) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + (i * 7919) % 26);
    const auto format = clipboard->registerFormat("Quorlan_Audio_SliderValue");
    ASSERT_TRUE(clipboard->replaceContents(0, {{format, bytesOf(big)}}));
    EXPECT_TRUE(xclipOutput("Quorlan_Audio_SliderValue") == big) << "sent by INCR";

    const auto owner = xclipOwning(big, "Quorlan_Audio_SliderValue");
    Bytes value{9};
    EXPECT_FALSE(clipboard->getData(0, format, big.size() - 1, value)) << "over the limit";
    EXPECT_EQ(value, Bytes{9});
    EXPECT_TRUE(clipboard->getData(0, format, big.size(), value));
    EXPECT_TRUE(value == bytesOf(big)) << "received by INCR, " << value.size() << " bytes";
}

// Of another program's long text only the start is kept: in one property
// (400,000 bytes, which xclip sends whole) and by INCR (5,000,000 bytes),
// whose pieces after the start are deleted unread so that the owner ends
// its transfer and answers the next request, for the whole text too.
TEST_F(X11ClipboardTest, TheStartOfALongTextIsReadAndTheRestLetGo) {
    for (const std::size_t size : {std::size_t(400000), std::size_t(5000000)}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = char('a' + (i * 7919) % 26);
        const auto owner = xclipOwning(text, "UTF8_STRING");
        for (const std::size_t limit : {std::size_t(1000), std::size_t(300000)}) {
            Bytes start;
            EXPECT_TRUE(clipboard->getTextStart(0, limit, start));
            EXPECT_TRUE(start == bytesOf(text.substr(0, limit))) << start.size() << " bytes of " << limit;
        }
        Bytes whole;
        EXPECT_TRUE(clipboard->getTextStart(0, size, whole));
        EXPECT_TRUE(whole == bytesOf(text)) << whole.size() << " bytes of the whole text";
        EXPECT_FALSE(clipboard->getData(0, ClipboardBackend::textFormat, size, whole))
            << "the whole text, with its terminator, is over the limit";
    }
}

TEST_F(X11ClipboardTest, ContentsOutliveTheWindowThatCopied) {
    auto windows = Platform::X11::Connection::open();
    ASSERT_TRUE(windows);
    const auto window = windows->createWindow(Platform::WindowOptions{}, [](const Platform::WindowEvent&) {});
    ASSERT_TRUE(clipboard->replaceContents(
        window, {{ClipboardBackend::textFormat, bytesOf(std::string("kept") + '\0')}}));
    windows->destroyWindow(window);
    windows->flush();
    windows.reset();
    EXPECT_EQ(xclipOutput(), "kept");
}

TEST_F(X11ClipboardTest, AnotherOwnerTakingTheSelectionEndsOurs) {
    ASSERT_TRUE(
        clipboard->replaceContents(0, {{ClipboardBackend::textFormat, bytesOf(std::string("ours") + '\0')}}));
    const auto owner = xclipOwning("theirs", "UTF8_STRING");
    Bytes text;
    EXPECT_TRUE(clipboard->getData(0, ClipboardBackend::textFormat, 100, text));
    EXPECT_EQ(text, bytesOf(std::string("theirs") + '\0'));
}

// A 32-bit bottom-up DIB, w x h, each pixel's bytes (x, y, 0x55, 0).
Bytes gradientDib(std::int32_t width, std::int32_t height) {
    Platform::BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.sizeImage = std::uint32_t(width * height * 4);
    Bytes dib;
    header.appendTo(dib);
    for (std::int32_t row = 0; row < height; ++row)
        for (std::int32_t x = 0; x < width; ++x)
            dib.insert(dib.end(), {std::uint8_t(x), std::uint8_t(height - 1 - row), 0x55, 0});
    return dib;
}

TEST_F(X11ClipboardTest, ABitmapIsOfferedAsBmpAndPng) {
    const Bytes dib = gradientDib(100, 50);
    ASSERT_TRUE(clipboard->replaceContents(0, {{8, dib}}));
    const std::string targets = xclipOutput("TARGETS");
    EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;

    const std::string bmp = xclipOutput("image/bmp");
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14)) << "the DIB as it was given";

    EXPECT_EQ(TestSupport::pngSize(xclipOutput("image/png")), std::make_pair(100u, 50u));

    // Read back as another program's: the DIB without the file header.
    const auto owner = xclipOwning(bmp, "image/bmp");
    Bytes back;
    EXPECT_TRUE(clipboard->getData(0, 8, dib.size(), back));
    EXPECT_EQ(back, dib);
}

// Another X client on a thread of its own, for the peers xclip cannot play.
class PeerClient {
public:
    PeerClient() {
        display = XOpenDisplay(nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
    }
    ~PeerClient() {
        if (thread.joinable())
            thread.join();
        XCloseDisplay(display);
    }
    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    // The next event of a type; false after 30 s.
    bool next(int type, XEvent& event) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            while (XPending(display)) {
                XNextEvent(display, &event);
                if (event.type == type)
                    return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Platform::waitReadable(ConnectionNumber(display), 100);
        }
    }
    void own(const char* selection) {
        XSetSelectionOwner(display, atom(selection), window, CurrentTime);
        XSync(display, False);
    }
    void answer(const XSelectionRequestEvent& request, Atom target, Atom property) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = target;
        reply.xselection.property = property;
        reply.xselection.time = request.time;
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XSync(display, False);
    }

    Display* display = nullptr;
    ::Window window = 0;
    std::thread thread;
};

TEST_F(X11ClipboardTest, OnlyTheAnswerToOurRequestCounts) {
    PeerClient peer;
    peer.own("CLIPBOARD");
    // The peer puts "bogus" where we wait and announces it for another
    // target, then never answers what we asked.
    peer.thread = std::thread([&] {
        XEvent event;
        if (!peer.next(SelectionRequest, event))
            return;
        const XSelectionRequestEvent request = event.xselectionrequest;
        XChangeProperty(peer.display, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("bogus"), 5);
        peer.answer(request, XA_STRING, request.property);
    });
    Bytes text{7};
    EXPECT_FALSE(clipboard->getData(0, ClipboardBackend::textFormat, 100, text))
        << "waited in vain, then gave up";
    EXPECT_EQ(text, Bytes{7});
}

// Another program that owns CLIPBOARD and answers never, or in one-byte
// pieces (tests/data/clipboard/slow_owner.py); it prints its window and each
// request it gets, ends when it loses the selection and says on standard
// error to whom.
class SlowOwner {
public:
    SlowOwner(const fs::path& folder, const std::string& mode)
        : m_out(folder / (mode + "-owner.out"))
        , m_err(folder / (mode + "-owner.err")) {
        const char* data = std::getenv("KV_TEST_DATA");
        const std::string script = std::string(data ? data : "tests/data") + "/clipboard/slow_owner.py";
        m_process = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/python3", script, mode},
                                                   m_out.string(), m_err.string());
    }

    std::vector<std::string> lines() const {
        std::ifstream in(m_out);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
    bool owning() const { return window() != None; }
    // Its window, once it owns the selection.
    ::Window window() const {
        const std::vector<std::string> printed = lines();
        constexpr std::string_view kOwning = "owning ";
        if (printed.empty() || !printed[0].starts_with(kOwning))
            return None;
        return ::Window(std::strtoul(printed[0].c_str() + kOwning.size(), nullptr, 10));
    }
    // The requests it got, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> printed = lines();
        if (!printed.empty())
            printed.erase(printed.begin());
        return printed;
    }
    std::string errors() const {
        std::ifstream in(m_err);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Once it has ended: it has printed every request sent before it lost
    // the selection.
    bool ended() { return m_process->waitFor(std::chrono::seconds(30)).has_value(); }

    // What it saw, for a failure's message; while it still runs, where it
    // is (it prints its stack when asked).
    std::string report() {
        if (!m_process->waitFor(std::chrono::milliseconds(0)) && m_process->signal(SIGUSR1)) {
            const std::size_t before = errors().size();
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (errors().size() == before && std::chrono::steady_clock::now() < bound)
                m_process->waitFor(std::chrono::milliseconds(50));
        }
        std::string text = "the owner script (window " + std::to_string(window()) + ") printed:";
        for (const std::string& line : lines())
            text += " \"" + line + "\"";
        return text + "; on standard error: \"" + errors() + "\"";
    }

private:
    fs::path m_out;
    fs::path m_err;
    std::unique_ptr<ChildProcess> m_process;
};

// The owner of CLIPBOARD as the server has it, asked on a connection of the
// test's own: what a failure needs to tell who answered in the owner's place.
class SelectionWatch {
public:
    ::Window owner() { return XGetSelectionOwner(m_peer.display, m_peer.atom("CLIPBOARD")); }

private:
    PeerClient m_peer;
};

TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersCostsOneDeadlineForAllQuestionsOfOneTurn) {
    constexpr auto kDeadline = std::chrono::milliseconds(400);
    clipboard->setReadDeadline(kDeadline);
    const auto format = clipboard->registerFormat("Quorlan_Audio_SliderValue");
    // The clipboard's connection opens at its first use: before the owner
    // starts, so that the time measured below is the questions' alone.
    EXPECT_FALSE(clipboard->hasFormat(format));
    ASSERT_NE(clipboard->ownerWindow(), None) << "the clipboard's connection did not open";
    SlowOwner owner(folder, "silent");
    ASSERT_TRUE(pumpUntil([&] { return owner.owning(); })) << owner.report();
    SelectionWatch watch;
    const ::Window ownerBefore = watch.owner();
    ASSERT_EQ(ownerBefore, owner.window())
        << "the script said it owned CLIPBOARD, which the test's server does not say (did the script reach "
           "another server, or lose the selection already?); "
        << owner.report();

    // What a value's context menu asks: its private format, then text
    // (UTF8_STRING, then STRING).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(clipboard->hasFormat(format));
    Bytes text{7};
    EXPECT_FALSE(clipboard->getData(0, ClipboardBackend::textFormat, 100, text));
    const auto spent = std::chrono::steady_clock::now() - start;
    const ::Window ownerAfter = watch.owner();
    // Made only for a failure: it asks a script that still runs where it is.
    const auto seen = [&] {
        return "the server's owner of CLIPBOARD before the questions: " + std::to_string(ownerBefore) +
               ", after them: " + std::to_string(ownerAfter) + "; our clipboard's window " +
               std::to_string(clipboard->ownerWindow()) + "; " + owner.report();
    };
    // Another client that took CLIPBOARD meanwhile answered in the owner's
    // place: the script names it.
    ASSERT_EQ(ownerAfter, owner.window()) << "the owner lost CLIPBOARD during the questions; " << seen();
    EXPECT_EQ(text, Bytes{7});
    EXPECT_GE(spent, kDeadline / 2) << "it waited for an answer; " << seen();
    // The three questions without the owner's silence shared would cost
    // three deadlines; the margin is for a slow machine.
    EXPECT_LT(spent, kDeadline + std::chrono::seconds(5));

    // Back from the loop, the owner is asked again.
    loop->runDue();
    EXPECT_FALSE(clipboard->hasFormat(format));

    // Taking the selection ends the owner after it has seen every request
    // sent before.
    ASSERT_TRUE(
        clipboard->replaceContents(0, {{ClipboardBackend::textFormat, bytesOf(std::string("ours") + '\0')}}));
    ASSERT_TRUE(owner.ended()) << owner.report();
    EXPECT_THAT(owner.requests(), ElementsAre("request TARGETS", "request TARGETS")) << seen();
}

TEST_F(X11ClipboardTest, AnOwnerDrippingItsPiecesIsGivenUpAtTheReadsDeadline) {
    constexpr auto kDeadline = std::chrono::milliseconds(600);
    clipboard->setReadDeadline(kDeadline);
    // A byte every 0.1 s of an announced mebibyte: a day of dripping.
    SlowOwner owner(folder, "drip");
    ASSERT_TRUE(pumpUntil([&] { return owner.owning(); })) << owner.report();
    SelectionWatch watch;
    ASSERT_EQ(watch.owner(), owner.window())
        << "the script said it owned CLIPBOARD, which the test's server does not say; " << owner.report();

    const auto start = std::chrono::steady_clock::now();
    Bytes text{7};
    EXPECT_FALSE(clipboard->getData(0, ClipboardBackend::textFormat, 2 << 20, text));
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(text, Bytes{7});
    EXPECT_GE(spent, kDeadline / 2) << "pieces came in meanwhile; the server's owner now: " << watch.owner()
                                    << "; " << owner.report();
    EXPECT_LT(spent, kDeadline + std::chrono::seconds(5));

    ASSERT_TRUE(
        clipboard->replaceContents(0, {{ClipboardBackend::textFormat, bytesOf(std::string("ours") + '\0')}}));
    ASSERT_TRUE(owner.ended()) << owner.report();
    EXPECT_THAT(owner.requests(), ElementsAre("request UTF8_STRING"))
        << "STRING was not asked; " << owner.report();
}

// A display at its client limit refuses the clipboard's connection: that
// copy answers that it failed, and a later copy, once the display takes
// connections again, asks it again and reaches the clipboard, which another
// program (xclip) then reads.
TEST_F(X11ClipboardTest, ACopyAfterARefusedConnectionAsksAgainAndReachesTheClipboard) {
    if (TestSupport::runProgram({"Xvfb", "-help"}).status < 0)
        GTEST_SKIP() << "no Xvfb to start";
    const TestSupport::OwnXServer server(folder, std::nullopt,
                                         {"-maxclients", "64", "-screen", "0", "160x120x24"});
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const ScopedEnvironment named("DISPLAY", server.display().c_str());
    // Every connection the server takes, held.
    std::vector<Display*> held;
    while (held.size() < 1024) {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            break;
        held.push_back(display);
    }
    ASSERT_FALSE(held.empty()) << "the server took no connection";
    ASSERT_LT(held.size(), 1024u) << "the server kept taking connections";
    const ClipboardBackend::Item text{ClipboardBackend::textFormat, bytesOf(std::string("params") + '\0')};
    EXPECT_FALSE(clipboard->replaceContents(0, {text})) << "a copy the display refused said it worked";
    for (Display* display : held)
        XCloseDisplay(display);
    // The server frees the places as it reads the closes: the user copies
    // until it does.
    ASSERT_TRUE(pumpUntil([&] { return clipboard->replaceContents(0, {text}); }))
        << "no copy reached the clipboard once the display took connections again";
    EXPECT_NE(clipboard->ownerWindow(), None);
    EXPECT_EQ(xclipOutput(), "params");
    // Its connection closes while the server still runs.
    clipboard.reset();
}

// A host that forks (and exits in the child, or goes on there) gives the
// child a copy of the clipboard's connection, whose socket is the parent's
// too: the child's hand-over at its exit, and a use of its own, never speak
// on it, and the parent keeps what it owns.
TEST_F(X11ClipboardTest, AForkedChildLeavesTheParentsConnectionAlone) {
    ASSERT_TRUE(clipboard->replaceContents(
        0, {{ClipboardBackend::textFormat, bytesOf(std::string("parent's") + '\0')}}));
    ASSERT_EQ(xclipOutput(), "parent's");
    for (const bool childAsksFirst : {false, true}) {
        SCOPED_TRACE(childAsksFirst ? "the child reads the clipboard, then ends" : "the child ends at once");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            // Asked on a connection of the child's own, the parent (serving
            // its loop meanwhile) answers.
            if (childAsksFirst && !clipboard->hasFormat(ClipboardBackend::textFormat))
                status = 3;
            clipboard->handOver();
            ::_exit(status);
        }
        int status = -1;
        const bool ended = pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended) << "the child's exit waited on the parent's connection";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(xclipOutput(), "parent's") << "the parent lost what it owns";
    }
}

TEST_F(X11ClipboardTest, AtTheEndTheContentsGoToAClipboardManager) {
    EXPECT_FALSE(clipboard->handOverToManager()) << "nothing owned";
    ASSERT_TRUE(clipboard->replaceContents(
        0, {{ClipboardBackend::textFormat, bytesOf(std::string("saved") + '\0')}}));
    EXPECT_FALSE(clipboard->handOverToManager()) << "no manager runs";

    PeerClient manager;
    manager.own("CLIPBOARD_MANAGER");
    std::string saved;
    std::atomic<bool> done{false};
    // A manager as they work: asked for SAVE_TARGETS, it reads the text of
    // CLIPBOARD, then answers.
    manager.thread = std::thread([&] {
        XEvent event;
        if (manager.next(SelectionRequest, event)) {
            const XSelectionRequestEvent request = event.xselectionrequest;
            const Atom into = manager.atom("SAVED");
            XConvertSelection(manager.display, manager.atom("CLIPBOARD"), manager.atom("UTF8_STRING"), into,
                              manager.window, CurrentTime);
            XFlush(manager.display);
            XEvent notify;
            if (manager.next(SelectionNotify, notify) && notify.xselection.property == into) {
                Atom type;
                int format;
                unsigned long count, after;
                unsigned char* data = nullptr;
                XGetWindowProperty(manager.display, manager.window, into, 0, 1024, True, AnyPropertyType,
                                   &type, &format, &count, &after, &data);
                if (data) {
                    saved.assign(reinterpret_cast<char*>(data), count);
                    XFree(data);
                }
            }
            manager.answer(request, request.target, request.target);
        }
        done = true;
    });
    clipboard.reset();
    manager.thread.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(saved, "saved");
}

} // namespace
