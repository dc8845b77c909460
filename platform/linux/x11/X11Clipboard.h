#pragma once

#include "platform/ClipboardBackend.h"
#include "platform/InProcessClipboard.h"
#include "platform/RunLoop.h"

#include <X11/Xlib.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform::X11 {

// The CLIPBOARD selection, owned by a hidden window of a display connection
// of its own, so that what was copied stays on the clipboard when the window
// that copied it goes. The selection's targets:
//   - TARGETS and TIMESTAMP;
//   - text (format 1) as UTF8_STRING, STRING and TEXT, without its NUL;
//   - a device-independent bitmap (format 8) as "image/bmp" (the DIB behind
//     a 14-byte file header) and, for a 32-bit one, "image/png";
//   - a registered format as the atom of its name ("Quorlan_Audio_...").
// Data larger than one request goes in INCR chunks, both ways. A read
// (hasFormat, getData) waits for the owner's answers on this connection
// alone, the toolkit's own events waiting meanwhile so that nothing re-enters
// the code that asked; the whole read, every target and INCR piece included,
// ends at one deadline (kReadDeadlineMs). An owner that let a read run out of
// time is not asked again until the thread is back in its run loop: the
// several questions of one action (a context menu's formats) cost that time
// once, however many formats they try. While this object owns the selection
// it answers from its own copy without asking the server.
//
// The connection is opened on first use and its descriptor put in the run
// loop of the thread that used it, where requests of other programs are
// served. Without a display, the contents stay inside the process. A
// connection that breaks (the server went) is closed at its next drain or
// use, and the next use opens a new one. A use whose own drain meets the
// break goes on without the display: a copy keeps its contents inside the
// process and answers that they did not reach the clipboard, a read finds
// nothing, and the hand-over does nothing.
//
// At destruction (the library's unload), or at handOver (the process's
// exit), contents it still owns are handed to a running clipboard manager
// (SAVE_TARGETS on CLIPBOARD_MANAGER); without one they go with the process.
//
// Threads: the user-interface thread that first used it; destruction may
// happen on another thread once that thread no longer uses it.
class Clipboard final : public ClipboardBackend, public std::enable_shared_from_this<Clipboard> {
public:
    // How long our own server round trips and a clipboard manager's answer
    // may take.
    static constexpr int kReplyTimeoutMs = 3000;
    // How long one read of another program's clipboard may take in all.
    static constexpr int kReadDeadlineMs = 3000;

    Clipboard();
    ~Clipboard() override;
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    FormatId registerFormat(const std::string& name) override;
    bool hasFormat(FormatId format) override;
    bool getData(std::uintptr_t owner, FormatId format, std::size_t maxBytes,
                 std::vector<std::uint8_t>& bytes) override;
    // A read as getData's, within one deadline: of another program's text,
    // INCR pieces past the start go through without being kept (each read
    // as far as it is needed and deleted), so that the owner's transfer
    // ends as it should.
    bool getTextStart(std::uintptr_t owner, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override;
    bool replaceContents(std::uintptr_t owner, const std::vector<Item>& items) override;
    // Hands owned contents to a clipboard manager and closes the connection.
    void handOver() override;

    // Hands the owned contents to a running clipboard manager and waits
    // (serving its requests) until it says it has them; false without a
    // manager, without owned contents, or when it did not answer in time.
    bool handOverToManager();
    // The hidden owner window; 0 before the first use or without a display.
    ::Window ownerWindow() const { return m_window; }
    // Largest piece of one property write; more goes by INCR.
    void setChunkSize(std::size_t bytes) { m_chunkSize = bytes; }
    // The time one read may take in all (kReadDeadlineMs unless set).
    void setReadDeadline(std::chrono::milliseconds deadline) {
        m_readDeadlineMs = std::uint64_t(deadline.count());
    }

private:
    // An INCR transfer to another program, sent piece by piece as it deletes
    // the property.
    struct OutgoingTransfer {
        ::Window requestor = 0;
        Atom property = 0;
        Atom type = 0;
        std::vector<std::uint8_t> data;
        std::size_t sent = 0;
        std::uint64_t startedMs = 0;
    };
    // What a read does with data longer than its limit.
    enum class Longer { Refuse, TakeStart };
    // The read that waits for its SelectionNotify.
    struct PendingRead {
        Atom selection = 0;
        Atom target = 0;
        Atom property = 0;
        bool answered = false;
        bool refused = false;
    };

    bool open();
    void close();
    // Closes a connection that broke (countErrorsOf).
    void dropBrokenDisplay();
    // In a forked child, lets go of the parent's connection without a word
    // on it: its socket, and the loop's watch over it, are the parent's as
    // well, a request from here would mix with the parent's, and destroying
    // the owner window would end the parent's ownership. The child opens a
    // connection of its own at its next use. True when it let one go.
    bool forgetParentsDisplay();
    Atom atom(const char* name);
    void drain();
    void handleEvent(XEvent& event);
    void serve(const XSelectionRequestEvent& request);
    bool convert(::Window requestor, Atom target, Atom property);
    void sendNextChunk(OutgoingTransfer& transfer);
    void onPropertyDeleted(const XPropertyEvent& event);
    Time serverTime();
    // The targets offered for the owned contents, and the data of one.
    std::vector<Atom> offeredTargets();
    bool dataFor(Atom target, Atom& type, std::vector<std::uint8_t>& data);
    // The targets a format is asked under, in order of preference.
    std::vector<Atom> targetsOf(FormatId format);
    // The end of a read that starts now, in steady-clock milliseconds.
    std::uint64_t readDeadline() const;
    // Asks the owner of CLIPBOARD for one target; false on refusal, at the
    // deadline, or for more than maxBytes unless their start is taken. An
    // owner that let the deadline pass is remembered (see forgetSilentOwner)
    // and not asked again.
    bool request(Atom target, std::size_t maxBytes, Longer longer, std::vector<std::uint8_t>& data,
                 std::uint64_t deadline);
    bool requestOnce(Atom target, std::size_t maxBytes, Longer longer, std::vector<std::uint8_t>& data,
                     std::uint64_t deadline, bool& timedOut);
    // Another program's text as UTF-8, without a terminator.
    bool readText(std::size_t maxBytes, Longer longer, std::vector<std::uint8_t>& bytes);
    // Waits for `done` while handling this connection's events; false at
    // the deadline (steady-clock milliseconds).
    bool waitFor(const std::function<bool()>& done, std::uint64_t deadline);
    // tooLarge: the value is longer than maxBytes (its start read, or none
    // of it).
    bool readProperty(Atom property, std::size_t maxBytes, Longer longer, Atom& type,
                      std::vector<std::uint8_t>& data, bool& tooLarge);
    bool readIncremental(Atom property, std::size_t maxBytes, Longer longer, std::vector<std::uint8_t>& data,
                         std::uint64_t deadline, bool& timedOut);
    // Posted when an owner is remembered as silent: the memory lasts until
    // the loop runs again.
    void forgetSilentOwner() { m_silentOwner = 0; }

    InProcessClipboard m_local;
    Display* m_display = nullptr;
    // The process that opened m_display.
    pid_t m_process = 0;
    bool m_openTried = false;
    // The last attempt reached a named display that refused it: the next
    // copy asks again. A read does not, since each refusal costs an attempt
    // (and Xlib's line on standard error).
    bool m_openRefused = false;
    ::Window m_window = 0;
    std::shared_ptr<RunLoop> m_loop;
    RunLoop::TargetId m_forgetTarget = 0;
    std::atomic<unsigned long> m_errors{0};
    std::atomic<bool> m_broken{false};
    std::map<std::string, Atom> m_atoms;
    bool m_owned = false;
    Time m_ownedSince = CurrentTime;
    std::size_t m_chunkSize = 0;
    std::vector<OutgoingTransfer> m_transfers;
    PendingRead m_pending;
    // Incoming property writes on our window, for INCR reads and the time
    // stamp.
    std::vector<XPropertyEvent> m_newValues;
    unsigned m_nextProperty = 0;
    std::uint64_t m_readDeadlineMs = kReadDeadlineMs;
    // The owner that let a read run out of time, until the loop runs again;
    // 0 for none.
    ::Window m_silentOwner = 0;
};

} // namespace Platform::X11
