/*
 * Runs the built testeditor program as a child process and checks what a shell or script would
 * see: exit codes, the text on both output streams, the log file and the reaction to SIGTERM.
 * Short runs go through run(), which starts the child and waits for it. The serving test uses
 * spawn() instead, learns the port from the error output, talks to the child over ZeroMQ, and only
 * then signals it and waits.
 */
#include "EditorProtocol.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <zmq.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// The built tool as a user runs it: exit codes, messages, and a clean stop
// on SIGTERM. The waits bound a test that has already failed.

namespace {

namespace fs = std::filesystem;

// A missing or still empty file gives an empty string, which lets a test poll for output that has
// not been written yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TestEditorProgram : public ::testing::Test {
protected:
    TestEditorProgram() {
        folder = fs::temp_directory_path() / ("kv-testeditor-program-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~TestEditorProgram() override {
        // The child goes first, since its output files lie in the folder removed next.
        child.reset();
        fs::remove_all(folder);
    }

    // Starts the tool with its output going to files in the folder.
    void spawn(const std::vector<std::string>& args) {
        std::vector<std::string> all{KV_TESTEDITOR};
        all.insert(all.end(), args.begin(), args.end());
        // Both file names are the same for each start. Tests that run the tool several times
        // compare the whole error text, so they rely on a new start replacing the old output.
        child.emplace(all, (folder / "out").string(), (folder / "err").string());
    }

    // The exit code (128 and the signal's number when a signal ended it), or
    // -1 when it did not end in time.
    int wait() { return child->waitFor(std::chrono::seconds(30)).value_or(-1); }

    int run(const std::vector<std::string>& args) {
        spawn(args);
        return wait();
    }

    std::string out() { return readFile(folder / "out"); }
    std::string err() { return readFile(folder / "err"); }

    fs::path folder;
    std::optional<ChildProcess> child;
};

TEST_F(TestEditorProgram, HelpExitsZeroWithTheUsage) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out().rfind("Usage: testeditor [options]\n", 0), 0u);
    EXPECT_EQ(err(), "");
}

TEST_F(TestEditorProgram, WrongCommandLineExitsTwo) {
    EXPECT_EQ(run({"--block", "zero"}), 2);
    EXPECT_EQ(err(), "testeditor: --block wants a whole number from 1 to 1048576, not 'zero'\n"
                     "Try 'testeditor --help'.\n");
}

TEST_F(TestEditorProgram, ServerThatCannotStartExitsOne) {
    const std::string missing = (folder / "missing.wav").string();
    EXPECT_EQ(run({"--wav", missing}), 1);
    EXPECT_EQ(err(), "testeditor: cannot read WAV file '" + missing + "': No such file or directory\n");

    // The parent folder is not created, so opening the log has to fail.
    EXPECT_EQ(run({"--log", (folder / "no-such-folder" / "log").string()}), 1);
    EXPECT_NE(err().find("testeditor: cannot open log file"), std::string::npos);

    // The endpoint is taken by another socket.
    void* context = zmq_ctx_new();
    // The socket holds its port until zmq_close below, which is why it stays open during the run.
    void* taken = zmq_socket(context, ZMQ_REP);
    ASSERT_EQ(zmq_bind(taken, "tcp://127.0.0.1:*"), 0);
    char endpoint[256] = {};
    // size is the buffer's capacity going in and the length of the address coming out.
    std::size_t size = sizeof endpoint;
    zmq_getsockopt(taken, ZMQ_LAST_ENDPOINT, endpoint, &size);
    EXPECT_EQ(run({"--endpoint", endpoint}), 1);
    EXPECT_EQ(err(), std::string("testeditor: cannot bind ") + endpoint + ": Address already in use\n");
    zmq_close(taken);
    zmq_ctx_term(context);
}

TEST_F(TestEditorProgram, ServesUntilSigtermAndStopsCleanly) {
    const fs::path log = folder / "requests.log";
    spawn({"--endpoint", "tcp://127.0.0.1:*", "--log", log.string()});
    std::string endpoint;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The child picks its port, so its address is known only from this line. Waiting for the
    // newline as well avoids taking a half-written port number. With the prefix at 0 (25
    // characters) and the newline at 45, the address is the 20 characters between them.
    while (endpoint.empty() && std::chrono::steady_clock::now() < giveUp) {
        const std::string text = err();
        const std::string prefix = "testeditor: listening on ";
        if (const auto at = text.find(prefix);
            at != std::string::npos && text.find('\n', at) != std::string::npos)
            endpoint = text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(endpoint.empty()) << err();

    void* context = zmq_ctx_new();
    void* client = zmq_socket(context, ZMQ_REQ);
    const int linger = 0;
    const int timeout = 30000;
    zmq_setsockopt(client, ZMQ_LINGER, &linger, sizeof linger);
    // Makes a missing reply fail the receive after 30 seconds instead of hanging the test.
    zmq_setsockopt(client, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
    ASSERT_EQ(zmq_connect(client, endpoint.c_str()), 0);
    const TestEditor::Message request = TestEditor::connectRequest("probe", 48000.0f, 2);
    zmq_send(client, request[0].data(), request[0].size(), ZMQ_SNDMORE);
    zmq_send(client, request[1].data(), request[1].size(), 0);
    char reply[32] = {};
    // zmq_recv returns the length of the first frame, 10 for "CONNECT_OK". The payload frame is
    // left unread and dropped when the socket closes.
    EXPECT_EQ(zmq_recv(client, reply, sizeof reply, 0), 10);
    EXPECT_EQ(std::string(reply, 10), "CONNECT_OK");
    zmq_close(client);
    zmq_ctx_term(context);

    // The reply has arrived by now, so the request is sure to be counted before the signal.
    ASSERT_TRUE(child->signal(SIGTERM));
    // A child killed by the signal would give 128 + 15 = 143, so 0 shows that it handled SIGTERM.
    // Its log is read only after it has ended and can write no more.
    EXPECT_EQ(wait(), 0);
    EXPECT_EQ(readFile(log),
              "#1 CONNECT_REQUEST client=\"probe\" rate=48000 channels=2 -> CONNECT_OK block=512\n");
    EXPECT_NE(err().find("testeditor: stopped after 1 requests\n"), std::string::npos) << err();
}

} // namespace
