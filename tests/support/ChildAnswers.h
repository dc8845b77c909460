#pragma once

#include "support/ChildProcess.h"
#include "support/FileText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// What a child the test started said: lines of "<key> <number>" on its
// standard output, in order, its standard error, and how it ended.
struct ChildAnswers {
    // Nothing when it had not ended by the bound (it was then ended).
    std::optional<int> status;
    std::vector<std::pair<std::string, long>> said;
    std::string errors;

    // The first number said under the key; a failure of the test when none.
    long operator[](const std::string& key) const {
        for (const auto& [name, value] : said)
            if (name == key)
                return value;
        ADD_FAILURE() << "the child did not say " << key << "; its errors: " << errors;
        return -1;
    }
    std::vector<long> all(const std::string& key) const {
        std::vector<long> values;
        for (const auto& [name, value] : said)
            if (name == key)
                values.push_back(value);
        return values;
    }
};

// Starts this test program again with the argument (its child flag and what
// follows it), its output in child.out and child.err of the folder, and
// waits for its end at most the bound.
inline ChildAnswers answersOfChild(const std::string& argument, const std::filesystem::path& folder,
                                   std::chrono::seconds bound) {
    const std::filesystem::path out = folder / "child.out";
    const std::filesystem::path err = folder / "child.err";
    ChildAnswers answers;
    {
        ChildProcess child({"/proc/self/exe", argument}, out.string(), err.string());
        answers.status = child.waitFor(bound);
    }
    std::ifstream lines(out);
    std::string key;
    long value = 0;
    while (lines >> key >> value)
        answers.said.emplace_back(key, value);
    answers.errors = readFileText(err);
    return answers;
}

} // namespace TestSupport
