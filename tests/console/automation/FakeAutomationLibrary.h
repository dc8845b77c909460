#pragma once

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/TestAutomation.h"
#include "support/FileText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The fake automation library copied into a temporary folder of its own, as
// "libKvTestAutomation.so" owned by the user and writable by no one else,
// writing what it is called with into `logLines`; message boxes are
// answered at once and kept in `boxes`. Automation starts and ends off.
struct FakeAutomationLibrary {
    FakeAutomationLibrary() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-automation-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot create a temporary folder";
        folder = pattern;
        library = folder / "libKvTestAutomation.so";
        std::filesystem::copy_file(KV_FAKE_AUTOMATION_LIBRARY, library);
        std::filesystem::permissions(library, std::filesystem::perms(0755));
        log = folder / "calls.log";
        ::setenv("KV_FAKE_AUTOMATION_LOG", log.c_str(), 1);
        for (const char* name :
             {"KV_FAKE_AUTOMATION_VERSION", "KV_FAKE_AUTOMATION_REFUSE", "KV_FAKE_AUTOMATION_READY_FD"})
            ::unsetenv(name);
        UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
            boxes.emplace_back(request.caption.toStdString(), request.text.toStdString());
            return UI::Native::AnswerOk;
        });
        TestAutomation::reset();
    }
    ~FakeAutomationLibrary() {
        TestAutomation::reset();
        UI::Native::setMessageBoxScript({});
        ::unsetenv("KV_FAKE_AUTOMATION_LOG");
        for (const char* name : {"KV_FAKE_AUTOMATION_VERSION", "KV_FAKE_AUTOMATION_REFUSE"})
            ::unsetenv(name);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    FakeAutomationLibrary(const FakeAutomationLibrary&) = delete;
    FakeAutomationLibrary& operator=(const FakeAutomationLibrary&) = delete;

    std::vector<std::string> logLines() const { return TestSupport::readFileLines(log); }

    std::filesystem::path folder;
    std::filesystem::path library;
    std::filesystem::path log;
    std::vector<std::pair<std::string, std::string>> boxes;
};
