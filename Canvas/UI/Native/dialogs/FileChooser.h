#pragma once

#include "Canvas/UI/Native/dialogs/FileDialogs.h"

#include <string>
#include <vector>

namespace UI::Native {

// The chooser the file dialogs show: one dialog window drawn by the
// toolkit, titled with the request's title. From the top: the folder shown,
// its listing (".." first, then the subfolders, then the files the chosen
// filter lets through; names starting with "." are left out), the name
// field (for a folder chooser: a folder path), the filter, OK and Cancel.
//
// Keys: typing fills the name field (replacing the initial name, which
// starts selected) and Backspace empties it (with an empty field it goes up
// a folder); Up, Down, Page Up, Page Down, Home and End
// move through the listing, putting a file's name in the field; Right
// opens the marked folder and Left goes up; F4 takes the next filter;
// Return confirms (a folder named in the field or marked in the listing is
// opened instead, except in the folder chooser, where it is the answer);
// Escape and the window's close button cancel. A folder that cannot be read
// is not opened, and a message box says why. A click marks an entry
// (Ctrl+click adds to a multiple selection), a double click opens a folder
// or confirms a file, and a click on the filter takes the next one.
//
// Threads: the user-interface thread.
class FileChooser {
public:
    // Runs the chooser and answers what the user chose; not confirmed when
    // cancelled or when no window can be shown.
    static FileDialogAnswer run(const FileDialogRequest& request);

    // The listing of one folder as the chooser shows it, without its
    // window: the state the keys and clicks act on.
    struct Entry {
        String name;
        bool isFolder = false;
        bool selected = false;
    };
    class Model {
    public:
        explicit Model(const FileDialogRequest& request);

        const String& folder() const { return m_folder; }
        const std::vector<Entry>& entries() const { return m_entries; }
        int cursor() const { return m_cursor; }
        const std::u32string& field() const { return m_field; }
        // The field's text is selected (the initial name): typing replaces it.
        bool fieldSelected() const { return m_fieldSelected; }
        String fieldText() const;
        std::int32_t filterIndex() const { return m_filterIndex; }
        const FileDialogAnswer& answer() const { return m_answer; }
        bool done() const { return m_done; }

        // Reads a folder; false (and the listing unchanged) when it cannot
        // be read, with failure() saying why until dismissFailure().
        bool openFolder(const String& folder);
        const String& failure() const { return m_failure; }
        void dismissFailure() { m_failure = String(); }
        void goUp();
        void type(char32_t character);
        void backspace();
        void setField(const String& text);
        // Moves the mark by a number of rows (clamped to the listing).
        void moveCursor(int delta);
        void markRow(int row, bool addToSelection);
        void nextFilter();
        // Return, OK and a double click on the marked row.
        void confirm();
        void cancel();

    private:
        void finish(const std::vector<String>& names, const String& folder);
        // What confirming answers for the field: the exact bytes of the
        // entry whose name fills it (the field shows them repaired when
        // they are no UTF-8), else the field's text.
        String chosenName() const;

        const FileDialogRequest& m_request;
        String m_folder;
        std::vector<Entry> m_entries;
        int m_cursor = -1;
        std::u32string m_field;
        // The entry name the field was filled from; null once it is edited.
        String m_fieldEntryName;
        String m_failure;
        bool m_fieldSelected = false;
        std::int32_t m_filterIndex = -1;
        FileDialogAnswer m_answer;
        bool m_done = false;
    };
};

} // namespace UI::Native
