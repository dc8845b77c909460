/*
 * Runs a modal chooser whose rules live in a model that touches no window. Clicks reach the view
 * and keys reach the key handler; both change the same model, then have the view repaint from it.
 * Confirming or cancelling only marks the model done, and a folder that cannot be read leaves a
 * failure text in it. The modal loop in run() watches for both: it shows a failure in a message
 * box and goes on, or takes the window down and returns the model's answer. The request is held by
 * reference, so it must outlive the model and the view.
 */
#include "Canvas/UI/Native/dialogs/FileChooser.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/DialogCanvas.h"
#include "Canvas/UI/Native/dialogs/DialogControl.h"
#include "Canvas/UI/Native/dialogs/FocusReturn.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/text/FixedMetricsTextPainter.h"
#include "Canvas/UI/Native/windows/KeyboardMessageHandler.h"
#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Path.h"
#include "kvbase/util/Trackable.h"
#include "kvtext/Utf8.h"

#include "platform/MonitorGeometry.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace UI::Native {

namespace {

namespace fs = std::filesystem;

constexpr int kChooserWidth = 520;
constexpr int kChooserHeight = 356;
constexpr int kPad = 12;
constexpr int kRowHeight = 16;
constexpr int kVisibleRows = 16;
constexpr int kListTop = 30;
// The parts stack down from kListTop: 16 rows of 16 end the list at 286, the field starts at 294
// and the filter at 320, and Cancel reaches 342. kChooserHeight is a number of its own, so more or
// taller rows need it raised as well.
constexpr int kListBottom = kListTop + kVisibleRows * kRowHeight;
constexpr int kFieldLeft = 100;
constexpr int kFieldRight = 400;
constexpr int kFieldTop = kListBottom + 8;
constexpr int kFilterTop = kFieldTop + 26;
constexpr int kBoxHeight = 20;
constexpr int kButtonLeft = 420;
constexpr int kButtonRight = kChooserWidth - kPad - 1;
constexpr int kAdvance = FixedMetricsTextPainter::kAdvance;

// Rect takes left, right, top and bottom, with the far edges inside the rectangle, hence the -1.
const Rect kListRect(kPad, kChooserWidth - kPad - 1, kListTop, kListBottom - 1);
const Rect kFieldRect(kFieldLeft, kFieldRight, kFieldTop, kFieldTop + kBoxHeight - 1);
const Rect kFilterRect(kFieldLeft, kFieldRight, kFilterTop, kFilterTop + kBoxHeight - 1);
const Rect kOkRect(kButtonLeft, kButtonRight, kFieldTop, kFieldTop + kBoxHeight + 2);
const Rect kCancelRect(kButtonLeft, kButtonRight, kFilterTop, kFilterTop + kBoxHeight + 2);

// Byte-wise, ASCII letters lowered: the order a user expects of a listing.
bool nameLess(const String& a, const String& b) {
    return Util::Path::lessNoCase(a, b);
}

// The end of a long text, so that the folder's own name stays visible.
String tail(const String& text, std::size_t maxBytes) {
    const std::string all = text.toStdString();
    if (all.size() <= maxBytes)
        return text;
    // Leaves room for the three dots: 70 bytes cut to 64 start at byte 9, which keeps 61 and adds
    // 3. The limit counts bytes, not characters, and must be at least 3, or the start could pass
    // the end of the text.
    std::size_t start = all.size() - maxBytes + 3;
    // Not inside a UTF-8 sequence.
    while (start < all.size() && (static_cast<unsigned char>(all[start]) & 0xC0) == 0x80)
        ++start;
    return String("..." + all.substr(start));
}

} // namespace

// The model.

FileChooser::Model::Model(const FileDialogRequest& request)
    : m_request(request)
    , m_filterIndex(request.filters.empty()
                        ? -1
                        : std::clamp<std::int32_t>(request.filterIndex, 0,
                                                   static_cast<std::int32_t>(request.filters.size()) - 1)) {
    // The filter index is already set and in range here, which openFolder() relies on when it
    // picks the patterns. With three filters, a requested index of 7 becomes 2.
    m_field = Util::decodeUtf8SkippingMalformed(request.initialName.toStdString());
    m_fieldSelected = !m_field.empty();
    if (!openFolder(request.initialFolder))
        openFolder(Util::Path::asDirectory(String("/")));
    // A start elsewhere than asked is no failure of the person's.
    dismissFailure();
}

// Encodes the decoded characters again, so bytes that were malformed in the source text do not
// come back. chosenName() exists for that case.
String FileChooser::Model::fieldText() const {
    std::string out;
    for (char32_t code : m_field)
        Util::appendUtf8(out, code);
    return String(out);
}

// Reads the whole folder into local lists and changes the members only after that, so a folder
// that cannot be opened leaves the old listing in place. The chosen filter is applied while
// reading, so a change of filter needs a new read.
bool FileChooser::Model::openFolder(const String& folder) {
    std::error_code error;
    fs::directory_iterator it(fs::path(Util::Path::toNative(folder).toStdString()), error);
    if (error) {
        m_failure = String("The folder %1 cannot be opened: %2.")
                        .args({Util::Path::toNative(folder), String(error.message())});
        return false;
    }
    std::vector<Entry> folders, files;
    const bool foldersOnly = m_request.kind == FileDialogKind::Folder;
    const String patterns =
        m_filterIndex >= 0 ? m_request.filters[static_cast<std::size_t>(m_filterIndex)].patterns : String("");
    // Advances with an error code because the plain increment would throw. A read error partway
    // ends the listing with the entries found so far and is not reported as a failure.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A separate error code keeps one odd entry from ending the loop. An entry whose type
        // cannot be read counts as a file, and a link to a folder counts as a folder.
        std::error_code typeError;
        if (it->is_directory(typeError))
            folders.push_back({String(name), true, false});
        else if (!foldersOnly && FileDialogRules::matches(String(name), patterns))
            files.push_back({String(name), false, false});
    }
    const auto byName = [](const Entry& a, const Entry& b) {
        return nameLess(a.name, b.name);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The argument may be m_folder itself, as nextFilter() passes it, so the old value must not be
    // needed after this assignment.
    m_folder = Util::Path::asDirectory(folder);
    // From here on, pointers and references into the old entries are invalid; callers that hold
    // one must not use it after this call.
    m_entries.clear();
    if (m_folder != "/")
        m_entries.push_back({String(".."), true, false});
    m_entries.insert(m_entries.end(), folders.begin(), folders.end());
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    // The old row number means nothing in the new listing. The name field is left as it is, so a
    // typed name survives a change of folder.
    m_cursor = -1;
    return true;
}

void FileChooser::Model::goUp() {
    if (m_folder != "/")
        openFolder(Util::Path::parentDirectory(m_folder));
}

void FileChooser::Model::type(char32_t character) {
    if (character < 0x20 || character == 0x7F)
        return;
    // The first character typed replaces a selected initial name as a whole; later ones are
    // appended.
    if (m_fieldSelected)
        m_field.clear();
    m_fieldSelected = false;
    // The limit counts characters, not bytes; further input is dropped.
    if (m_field.size() < 4096)
        m_field.push_back(character);
    // Null, not merely empty, is what tells chosenName() that the field no longer stands for a
    // listed entry.
    m_fieldEntryName = String();
}

// The field holds whole code points, so removing the last element never splits a UTF-8 sequence.
void FileChooser::Model::backspace() {
    if (m_field.empty())
        goUp();
    else if (m_fieldSelected)
        m_field.clear();
    else
        m_field.pop_back();
    m_fieldSelected = false;
    m_fieldEntryName = String();
}

void FileChooser::Model::setField(const String& text) {
    m_field = Util::decodeUtf8SkippingMalformed(text.toStdString());
    m_fieldSelected = false;
    m_fieldEntryName = String();
}

String FileChooser::Model::chosenName() const {
    return m_fieldEntryName.isNull() ? fieldText() : m_fieldEntryName;
}

void FileChooser::Model::moveCursor(int delta) {
    if (m_entries.empty())
        return;
    const int last = static_cast<int>(m_entries.size()) - 1;
    // Without a mark, moving down starts above the first row and moving up
    // below the last: Down marks the first row and End the last, Up the
    // last and Home the first.
    const int from = m_cursor >= 0 ? m_cursor : (delta > 0 ? -1 : last + 1);
    // Marks without adding, so moving by keys drops a multiple selection.
    markRow(std::clamp(from + delta, 0, last), false);
}

// Rows outside the listing are ignored, so callers can pass the row computed from a click below
// the last entry. Adding to the selection counts only if the request allows several files;
// otherwise it acts like a plain mark. Marking a folder moves the mark but leaves the name field
// alone.
void FileChooser::Model::markRow(int row, bool addToSelection) {
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return;
    if (!addToSelection || !m_request.multipleSelection)
        for (Entry& entry : m_entries)
            entry.selected = false;
    m_cursor = row;
    Entry& entry = m_entries[static_cast<std::size_t>(row)];
    if (!entry.isFolder) {
        // An added row toggles, so a second Ctrl+click on a file takes it out again; a plain mark
        // always selects.
        entry.selected = addToSelection && m_request.multipleSelection ? !entry.selected : true;
        setField(entry.name);
        // Must follow setField(), which resets this name.
        m_fieldEntryName = entry.name;
    }
}

void FileChooser::Model::nextFilter() {
    if (m_request.filters.empty())
        return;
    // Wraps around: with three filters, index 2 goes to 0. Reading the folder again also drops the
    // mark and the selection.
    m_filterIndex = (m_filterIndex + 1) % static_cast<std::int32_t>(m_request.filters.size());
    openFolder(m_folder);
}

// Decides by the kind of request, then by the field, then by the marked row. It either finishes
// with an answer, opens another folder, or does nothing and leaves the chooser open.
void FileChooser::Model::confirm() {
    // Keeps a second confirmation from replacing an answer already given.
    if (m_done)
        return;
    const String typed = chosenName();
    // Points into m_entries, so it is dead once openFolder() or goUp() has replaced the listing;
    // each branch below uses it before that.
    const Entry* marked = m_cursor >= 0 && m_cursor < static_cast<int>(m_entries.size())
                              ? &m_entries[std::size_t(m_cursor)]
                              : nullptr;
    if (m_request.kind == FileDialogKind::Folder) {
        if (!typed.isEmpty()) {
            const String path = FileDialogRules::pathIn(m_folder, typed);
            // A typed path that is no folder is not accepted: the chooser just stays open.
            if (Util::Path::isDirectory(path))
                finish({}, Util::Path::asDirectory(path));
            return;
        }
        if (marked && marked->name == "..")
            goUp();
        else
            finish({}, marked ? Util::Path::joinDirectory(m_folder, marked->name) : m_folder);
        return;
    }
    if (!typed.isEmpty()) {
        // A folder named in the field is opened, not chosen.
        const String path = FileDialogRules::pathIn(m_folder, typed);
        if (Util::Path::isDirectory(path)) {
            if (openFolder(path))
                m_field.clear();
            return;
        }
        // The field shows a single name, so two or more selected files are answered from the
        // listing. With fewer, the field's text is the answer, which lets a user type a name that
        // is not listed. Whether a typed file exists is not checked here.
        std::vector<String> names;
        if (m_request.multipleSelection)
            for (const Entry& entry : m_entries)
                if (entry.selected)
                    names.push_back(entry.name);
        if (names.size() < 2)
            names = {typed};
        finish(names, m_folder);
        return;
    }
    // Reached only with an empty field. A marked file needs no case here, because marking it fills
    // the field.
    if (marked && marked->isFolder) {
        if (marked->name == "..")
            goUp();
        else
            openFolder(Util::Path::joinDirectory(m_folder, marked->name));
    }
}

void FileChooser::Model::cancel() {
    m_done = true;
    // Replaces the answer with a default one, so nothing set earlier is returned.
    m_answer = FileDialogAnswer{};
}

void FileChooser::Model::finish(const std::vector<String>& names, const String& folder) {
    m_done = true;
    m_answer.confirmed = true;
    m_answer.folder = folder;
    m_answer.names = names;
    // The index in use at the end, which the user may have changed from the one requested.
    m_answer.filterIndex = m_filterIndex;
}

// The window.

namespace {

String fieldLabel(const FileDialogRequest& request) {
    return String(request.kind == FileDialogKind::Folder ? "Folder:" : "File name:");
}

class ChooserView final : public Window {
public:
    ChooserView(Frame& frame, FileChooser::Model& model, const FileDialogRequest& request)
        : Window(frame, nullptr, "File Chooser")
        , m_model(model)
        , m_request(request) {}

    void draw(DrawContext& dc) override {
        const Rect all(0, kChooserWidth - 1, 0, kChooserHeight - 1);
        dc.drawRect(all, DrawContext::DrawMode::Fill, 0xFFF0F0F0u, 255);
        Font* font = canvas().font();
        // Without a font the texts are left out, but the boxes and marks are still drawn.
        const auto text = [&](int x, int y, const String& s, std::uint32_t ink = 0xFF000000u) {
            if (font)
                dc.drawText(*font, Point{x, y}, s, ink, 255);
        };
        text(kPad, 10, String("Look in: ") + tail(m_model.folder(), 64));

        dc.drawRect(kListRect, DrawContext::DrawMode::Fill, 0xFFFFFFFFu, 255);
        dc.drawRect(kListRect, DrawContext::DrawMode::Outline, 0xFF7A7A7Au, 255);
        // Must come before the rows are drawn, since it settles m_top for a listing that may have
        // changed since the last paint.
        keepCursorVisible();
        const auto& entries = m_model.entries();
        for (int row = 0; row < kVisibleRows; ++row) {
            const int index = m_top + row;
            if (index >= static_cast<int>(entries.size()))
                break;
            const FileChooser::Entry& entry = entries[static_cast<std::size_t>(index)];
            const int y = kListTop + row * kRowHeight;
            // The row under the mark and the selected files look the same, so a marked folder is
            // highlighted although it is never selected.
            const bool marked = index == m_model.cursor() || entry.selected;
            if (marked)
                dc.drawRect(Rect(kListRect.left + 1, kListRect.right - 1, y, y + kRowHeight - 1),
                            DrawContext::DrawMode::Fill, 0xFF3399FFu, 255);
            const String label = entry.isFolder && entry.name != ".." ? entry.name + String("/") : entry.name;
            text(kListRect.left + 4, y + 1, tail(label, 68), marked ? 0xFFFFFFFFu : 0xFF000000u);
        }

        text(kPad, kFieldTop + 3, fieldLabel(m_request));
        dc.drawRect(kFieldRect, DrawContext::DrawMode::Fill, 0xFFFFFFFFu, 255);
        dc.drawRect(kFieldRect, DrawContext::DrawMode::Outline, 0xFF000000u, 255);
        const bool selected = m_model.fieldSelected();
        if (selected)
            dc.drawRect(
                Rect(kFieldRect.left + 2, kFieldRect.right - 2, kFieldRect.top + 2, kFieldRect.bottom - 2),
                DrawContext::DrawMode::Fill, 0xFF3399FFu, 255);
        // The field's width divided by the character advance gives the number of characters that
        // fit; one is kept back. The end of a long name is shown, which is where typing happens.
        text(kFieldRect.left + 3, kFieldTop + 3,
             tail(m_model.fieldText(), (kFieldRight - kFieldLeft) / kAdvance - 1),
             selected ? 0xFFFFFFFFu : 0xFF000000u);
        // An index of 0 or more implies a non-empty filter list, so the access below stays in
        // range. Without filters the whole row is left out.
        if (m_model.filterIndex() >= 0) {
            const FileFilter& filter = m_request.filters[static_cast<std::size_t>(m_model.filterIndex())];
            text(kPad, kFilterTop + 3, String("Files of type:"));
            dc.drawRect(kFilterRect, DrawContext::DrawMode::Fill, 0xFFFFFFFFu, 255);
            dc.drawRect(kFilterRect, DrawContext::DrawMode::Outline, 0xFF7A7A7Au, 255);
            text(kFilterRect.left + 3, kFilterTop + 3, filter.name);
        }
        for (const auto& [rect, label] : {std::pair{kOkRect, "OK"}, std::pair{kCancelRect, "Cancel"}}) {
            dc.drawRect(rect, DrawContext::DrawMode::Fill, 0xFFE1E1E1u, 255);
            dc.drawRect(rect, DrawContext::DrawMode::Outline, 0xFFADADADu, 255);
            if (font)
                dc.drawTextInRect(*font, Rect(),
                                  Point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2},
                                  String(label), 0xFF000000u, 255, 1, 1);
        }
    }

    bool leftButtonDown(Point point, std::uint32_t flags) override {
        if (kListRect.contains(point)) {
            // With m_top at 3, a click at y 65 gives (65 - 30) / 16 = 2, so row 5 is marked. Below
            // the last entry the row is out of range and markRow() ignores it.
            m_model.markRow(m_top + (point.y - kListTop) / kRowHeight, (flags & Msg::MK_CONTROL) != 0);
        } else if (kFilterRect.contains(point)) {
            m_model.nextFilter();
            // The filter has replaced the listing, so it is shown from its start.
            m_top = 0;
        } else if (kOkRect.contains(point)) {
            m_model.confirm();
        } else if (kCancelRect.contains(point)) {
            m_model.cancel();
        } else {
            return false;
        }
        invalidate();
        return true;
    }

    bool leftDoubleClick(Point point, std::uint32_t flags) override {
        if (!kListRect.contains(point))
            return leftButtonDown(point, flags);
        // Marks without adding even when Ctrl is held, so the confirmation finds at most this one
        // row selected.
        m_model.markRow(m_top + (point.y - kListTop) / kRowHeight, false);
        m_model.confirm();
        invalidate();
        return true;
    }

    bool mouseWheel(Point, std::int32_t delta, std::uint32_t) override {
        const int rows = static_cast<int>(m_model.entries().size());
        // A delta of 120 scrolls up three rows. With 20 entries m_top stays within 0 to 4, and
        // with 16 or fewer it stays 0.
        m_top = std::clamp(m_top - delta / 40, 0, std::max(0, rows - kVisibleRows));
        // Otherwise the next paint would scroll straight back to the marked row.
        m_followCursor = false;
        invalidate();
        return true;
    }

    // Turns following back on after the wheel has turned it off, so that a key press brings the
    // marked row into view.
    void cursorMoved() {
        m_followCursor = true;
        invalidate();
    }

    void listingChanged() {
        m_top = 0;
        invalidate();
    }

private:
    // Clamps m_top to the listing, then scrolls by as little as shows the marked row. With m_top
    // at 0 and the mark on row 20, m_top becomes 20 - 16 + 1 = 5, and rows 5 to 20 are shown.
    void keepCursorVisible() {
        const int cursor = m_model.cursor();
        const int rows = static_cast<int>(m_model.entries().size());
        m_top = std::clamp(m_top, 0, std::max(0, rows - kVisibleRows));
        if (!m_followCursor || cursor < 0)
            return;
        if (cursor < m_top)
            m_top = cursor;
        else if (cursor >= m_top + kVisibleRows)
            m_top = cursor - kVisibleRows + 1;
    }

    FileChooser::Model& m_model;
    const FileDialogRequest& m_request;
    int m_top = 0;
    bool m_followCursor = true;
};

// Turns keyboard messages into calls on the model and tells the view whether to scroll to the mark
// or start at the top. It reports every message as handled, including those it ignores.
class ChooserKeys final : public KeyboardMessageHandler {
public:
    ChooserKeys(FileChooser::Model& model, ChooserView& view)
        : m_model(model)
        , m_view(view) {}

    bool handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key, std::uint8_t,
                               std::uint8_t, bool, bool&) override {
        // Once the model is done, further keys are swallowed so that they cannot change the answer
        // while the loop ends.
        if (phase != 0 || m_model.done())
            return true;
        // For this kind, key carries a character for the field; for kind 0 below it carries a key
        // code.
        if (kind == 2) {
            m_model.type(static_cast<char32_t>(key));
            m_view.invalidate();
            return true;
        }
        if (kind != 0)
            return true;
        using namespace Msg;
        // Has to be a copy: folder() returns a reference to the member that the calls below may
        // change.
        const String folderBefore = m_model.folder();
        switch (key) {
        case VK_RETURN:
        case kKeypadEnterKey:
            m_model.confirm();
            break;
        case VK_ESCAPE:
            m_model.cancel();
            break;
        case VK_BACK:
            m_model.backspace();
            break;
        case VK_UP:
            m_model.moveCursor(-1);
            break;
        case VK_DOWN:
            m_model.moveCursor(1);
            break;
        case VK_PRIOR:
            m_model.moveCursor(-kVisibleRows);
            break;
        case VK_NEXT:
            m_model.moveCursor(kVisibleRows);
            break;
        case VK_HOME:
            // The entry count is a step long enough from any row, and moveCursor() clamps it. From
            // row 4 of 10, Home gives -6, which becomes 0, and End gives 14, which becomes 9.
            m_model.moveCursor(-static_cast<int>(m_model.entries().size()));
            break;
        case VK_END:
            m_model.moveCursor(static_cast<int>(m_model.entries().size()));
            break;
        case VK_LEFT:
            m_model.goUp();
            break;
        case VK_RIGHT:
            if (m_model.cursor() >= 0) {
                // Refers into the listing that goUp() and openFolder() replace, so it must not be
                // used after either call. Right on a file does nothing.
                const FileChooser::Entry& entry =
                    m_model.entries()[static_cast<std::size_t>(m_model.cursor())];
                if (entry.name == "..")
                    m_model.goUp();
                else if (entry.isFolder)
                    m_model.openFolder(Util::Path::joinDirectory(m_model.folder(), entry.name));
            }
            break;
        // F4, as the function key codes follow one another.
        case VK_F1 + 3:
            m_model.nextFilter();
            break;
        default:
            return true;
        }
        // Comparing the folders covers each key that may open one, such as Return, Backspace, Left
        // and Right. A folder that failed to open leaves the name unchanged and so keeps the
        // scroll position.
        if (m_model.folder() != folderBefore)
            m_view.listingChanged();
        else
            m_view.cursorMoved();
        return true;
    }

private:
    FileChooser::Model& m_model;
    ChooserView& m_view;
};

} // namespace

FileDialogAnswer FileChooser::run(const FileDialogRequest& request) {
    const std::shared_ptr<Platform::WindowSystem> system = Platform::WindowSystem::forCurrentThread();
    if (!system)
        return {};
    // Declared before the window, so that it is still there while the window and its view are
    // destroyed.
    Model model(request);
    const FocusReturn focusReturn(system);

    // Centred on the work area of its owner's monitor, at its size there.
    const Platform::ScreenRect area = Platform::workAreaOfWindow(*system, request.owner);
    // The size on screen can differ from the frame's own size, and the work area is in screen
    // pixels, so centring needs the converted one. A chooser 1040 pixels wide on a 1920 pixel area
    // starts at 440.
    const Point onScreen =
        frameToScreen(Point{kChooserWidth, kChooserHeight}, Point{}, system->scaleFactor());
    const int left = area.x + (area.width - onScreen.x) / 2;
    const int top = area.y + (area.height - onScreen.y) / 2;

    NativeHostWindow window(dialogCanvas(String("FileDialog")), String("FileDialog HostWindow"), nullptr,
                            nullptr, system);
    Frame* frame = window.frame();
    frame->setPaintingEnabled(true);
    frame->setDesignExcluded(true);
    auto* view = new ChooserView(*frame, model, request);
    view->setGeometry(0, 0, kChooserWidth, kChooserHeight);
    view->show();
    // What is typed goes to the name field: a screen reader hears that it
    // has the focus.
    auto* field = new DialogControl(*frame, view, fieldLabel(request), Accessible::RoleText);
    field->setGeometry(kFieldRect.left, kFieldRect.top, static_cast<int>(kFieldRect.width()),
                       static_cast<int>(kFieldRect.height()));
    ChooserKeys keys(model, *view);
    window.setKeyboardHandlers(&keys, nullptr);
    const Trackable lifetime;
    window.closeRequested.connect(
        [&model, &window] {
            // The close is refused and handled as a cancel, so the native window stays until the
            // loop has ended and is taken down in one place below.
            window.vetoClose();
            model.cancel();
        },
        lifetime.trackableInternals());
    // Flag [7]: a dialog window, kept above its owner.
    const WindowStyleFlags style{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    window.create(request.owner, 0, request.title,
                  Rect(left, left + kChooserWidth - 1, top, top + kChooserHeight - 1), false, false, style,
                  true);
    // Without a native window nothing could end the loop, so the chooser answers as not confirmed.
    if (!window.nativeWindow())
        return {};
    const WindowHandle native = window.nativeWindow();
    frame->setFocusWindow(field);
    // Connected before show(), so that the signal cannot be missed. The handle is captured by
    // value.
    window.mapped.connect([system, native] { system->setFocus(native); }, lifetime.trackableInternals());
    window.show(true);
    for (;;) {
        // Three things end the wait: an answer, the loss of the native window, or a folder that
        // could not be opened. Only the last one comes back here for another round.
        ModalLoop::runUntil([&model, &window] {
            return model.done() || !window.nativeWindow() || !model.failure().isEmpty();
        });
        if (model.done() || !window.nativeWindow() || model.failure().isEmpty())
            break;
        // Copied and cleared before the box is shown: a failure left in the model would end the
        // next wait at once, and clearing it would empty a mere reference.
        const String failure = model.failure();
        model.dismissFailure();
        runMessageBox({native, String("Cannot Open Folder"), failure, MessageButtons::Ok, false, false,
                       MessageIcon::Error});
    }
    window.destroyNativeWindow();
    // The window can go away without an answer; that counts as not confirmed.
    return model.done() ? model.answer() : FileDialogAnswer{};
}

} // namespace UI::Native
