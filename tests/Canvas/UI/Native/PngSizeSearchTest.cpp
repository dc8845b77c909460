/*
 * Runs the PNG size search against a scripted encoder whose sizes each test chooses, so the order
 * of trials, the winning settings and the progress values can be checked exactly. The fixture owns
 * the folder, picture and encoder, and run() passes them to the search; the encoder records the
 * options of each trial and fills its output with a known byte, so the length of the file on disk
 * tells which encoding was written. Two further tests use the real writer: one decodes its result,
 * the other kills a forked child during the save and looks at what the file holds.
 */
#include "Canvas/UI/Native/png/PngSizeSearch.h"

#include "Canvas/UI/Native/png/BmpBitmap.h"

#include "PngTestSupport.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using UI::PngWriteOptions;

// An encoder that makes an encoding of a scripted size for each trial and
// remembers the options it was given.
class ScriptedEncoder : public UI::PngTrialEncoder {
public:
    // Gets the options and the zero-based trial index. The default makes all trials tie, so a test
    // scripts only the sizes that matter to it.
    std::function<std::size_t(const PngWriteOptions&, std::size_t trial)> size = [](const auto&, auto) {
        return std::size_t(1000);
    };
    // Not cleared between runs, so a second run in the same test goes on counting from where the
    // first stopped.
    std::vector<PngWriteOptions> trials;
    std::vector<std::string>* log = nullptr;

    UI::PngWriteResult encode(UI::Bmp::Bitmap&, bool, const PngWriteOptions& o,
                              std::vector<std::uint8_t>& png) override {
        // The size is asked for before the options are stored, which makes trials.size() the index
        // of the current trial.
        const std::size_t bytes = size(o, trials.size());
        trials.push_back(o);
        if (log)
            log->push_back("trial");
        png.assign(bytes, 'x');
        return UI::PngWritten;
    }
};

class PngSizeSearchTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kv_pngsearch_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_path = (m_folder / "shot.png").string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    UI::PngWriteResult run(const PngWriteOptions& options, const UI::PngProgressCallback& progress = {}) {
        return UI::searchPngSize(m_path.c_str(), m_picture, false, options, progress, &m_context, m_encoder);
    }

    fs::path m_folder;
    std::string m_path;
    UI::Bmp::Bitmap m_picture{2, 2};
    ScriptedEncoder m_encoder;
    // Only its address matters: the search must hand the same pointer back to the progress
    // callback.
    int m_context = 0;
};

TEST_F(PngSizeSearchTest, TrialsAndProgressRunInTheirOrder) {
    std::vector<std::string> log;
    std::vector<float> progress;
    m_encoder.log = &log;
    // Filter 2 (up) of strategy 1 is the smallest of the grid.
    m_encoder.size = [](const PngWriteOptions& o, std::size_t trial) {
        // Six filters per strategy: trial 8 is strategy 8 / 6 = 1 with filter 8 % 6 = 2.
        return trial == 8 ? std::size_t(500) : std::size_t(1000);
    };
    const UI::PngWriteResult result = run({}, [&](void* context, float percent) {
        EXPECT_EQ(context, &m_context);
        progress.push_back(percent);
        log.push_back("progress");
        return true;
    });
    EXPECT_EQ(result, UI::PngWritten);
    for (int k = 0; k < 18; ++k) {
        EXPECT_EQ(m_encoder.trials[k].filterChoice, k % 6);
        EXPECT_EQ(m_encoder.trials[k].strategyIndex, k / 6);
        EXPECT_TRUE(m_encoder.trials[k].allowPalette);
    }
    // 18 grid, palette off, filter pair, sort flip, 7 limits, 8 memory
    // levels (the caller's 9 is skipped), tuning; then the final write.
    ASSERT_EQ(m_encoder.trials.size(), 38u);
    EXPECT_FALSE(m_encoder.trials[18].allowPalette);
    EXPECT_EQ(m_encoder.trials[19].filterChoice, 0x20 | 0x10) << "up with the best other single filter";
    EXPECT_FALSE(m_encoder.trials[20].sortPaletteByLuminance);
    // Strategy 1 won the grid, yet the distance limits are tried with strategy 0. None of them
    // beats 500 bytes, so the final write returns to strategy 1.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(m_encoder.trials[21 + i].lazyMatchDistanceLimit, UI::kPngDistanceLimits[i]);
        EXPECT_EQ(m_encoder.trials[21 + i].strategyIndex, 0) << "filtered gives way to default";
    }
    for (int m = 1; m <= 8; ++m)
        EXPECT_EQ(m_encoder.trials[27 + m].memLevel, m);
    EXPECT_EQ(m_encoder.trials[36].tuneMaxChain, UI::kPngTuneMaxChain);
    const PngWriteOptions& final = m_encoder.trials[37];
    EXPECT_EQ(final.filterChoice, 2);
    EXPECT_EQ(final.strategyIndex, 1);
    // The tuning trial made 1000 bytes and lost to 500, so its values must not reach the final
    // write.
    EXPECT_EQ(final.tuneGoodLength, -1);
    EXPECT_TRUE(final.allowPalette);

    // The palette flip has no report, yet there are as many reports as trials, so one report has
    // no trial of its own.
    ASSERT_EQ(progress.size(), 38u);
    for (int k = 0; k < 18; ++k)
        EXPECT_NEAR(progress[k], k * 100.0f / 37.0f, 1e-4f);
    EXPECT_NEAR(progress[1], 2.7027f, 1e-4f);
    EXPECT_NEAR(progress[18], 48.649f, 1e-3f);
    EXPECT_NEAR(progress[19], 51.351f, 1e-3f);
    EXPECT_NEAR(progress[20], 54.054f, 1e-3f);
    EXPECT_NEAR(progress[26], 70.270f, 1e-3f);
    EXPECT_NEAR(progress[27], 72.973f, 1e-3f);
    // The value stops rising at 35 x 100 / 37 = 94.595: the last three reports repeat it, and 100
    // is not reported.
    for (int i = 35; i < 38; ++i)
        EXPECT_NEAR(progress[i], 94.595f, 1e-3f);
    // Progress comes before each trial except the palette flip's.
    std::size_t trial = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] != "trial")
            continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(log[i - 1], trial == 20 ? "trial" : "progress") << "trial " << trial;
        ++trial;
    }
}

TEST_F(PngSizeSearchTest, PaethThenSubMakesTheMask0x90) {
    m_encoder.size = [](const PngWriteOptions& o, std::size_t trial) -> std::size_t {
        // Later trials cost more than the best grid size of 700, so the grid winner stays in
        // place.
        if (trial >= 18)
            return 1000;
        if (o.strategyIndex != 0)
            return 2000;
        const std::size_t sizes[6] = {900, 800, 850, 860, 700, 750};
        return sizes[o.filterChoice];
    };
    run({});
    // Filter 4 wins with 700 and gives 0x80. Filter 5 is next at 750 but is no single filter, so
    // the partner is filter 1 at 800, which gives 0x10.
    EXPECT_EQ(m_encoder.trials[19].filterChoice, 0x90);
}

TEST_F(PngSizeSearchTest, TiesKeepTheEarlierSettings) {
    PngWriteOptions caller;
    caller.memLevel = 6;
    caller.lazyMatchDistanceLimit = 5000;
    caller.sortPaletteByLuminance = false;
    run(caller);
    // Grid all equal: filter 0 of strategy 0, the first, stays; no filter
    // pair for it; nothing later wins.
    ASSERT_EQ(m_encoder.trials.size(), 37u);
    const PngWriteOptions& final = m_encoder.trials.back();
    EXPECT_EQ(final.filterChoice, 0);
    EXPECT_EQ(final.strategyIndex, 0);
    EXPECT_TRUE(final.allowPalette) << "palette off did not make it smaller";
    EXPECT_FALSE(final.sortPaletteByLuminance);
    EXPECT_EQ(final.lazyMatchDistanceLimit, 5000);
    EXPECT_EQ(final.memLevel, 6);
    EXPECT_EQ(final.tuneNiceLength, -1);
}

TEST_F(PngSizeSearchTest, WinnersCarryIntoLaterTrials) {
    // Palette off, the second distance limit and memory level 3 each win.
    m_encoder.size = [](const PngWriteOptions& o, std::size_t) -> std::size_t {
        // The savings add up, so each win shows only if the earlier ones are kept: 900 with the
        // palette off, 850 with the limit as well, 830 with memory level 3 on top.
        std::size_t size = 1000;
        if (!o.allowPalette)
            size -= 100;
        if (o.lazyMatchDistanceLimit == 5783)
            size -= 50;
        if (o.memLevel == 3)
            size -= 20;
        return size;
    };
    PngWriteOptions caller;
    caller.memLevel = 0; // outside 1..9: all nine levels are tried
    run(caller);
    ASSERT_EQ(m_encoder.trials.size(), 38u); // no filter pair: filter 0 won the grid
    // Trial 18 is the one that turns the palette off and wins, so each trial from 19 on must
    // inherit that.
    for (std::size_t i = 19; i < m_encoder.trials.size(); ++i)
        EXPECT_FALSE(m_encoder.trials[i].allowPalette) << i;
    const PngWriteOptions& final = m_encoder.trials.back();
    EXPECT_EQ(final.lazyMatchDistanceLimit, 5783);
    EXPECT_EQ(final.memLevel, 3);
}

// The file holds no trial at any time: a cancel leaves the old file as it
// was, and only the final encoding is ever written.
TEST_F(PngSizeSearchTest, CancelAndUnopenableFiles) {
    std::ofstream(m_path) << "old content";
    EXPECT_EQ(run({}, [](void*, float) { return false; }), UI::PngCancelled);
    EXPECT_TRUE(m_encoder.trials.empty());
    EXPECT_EQ(TestSupport::readFileText(m_path), "old content");

    int calls = 0;
    std::vector<std::string> seen;
    EXPECT_EQ(run({},
                  [&](void*, float) {
                      seen.push_back(TestSupport::readFileText(m_path));
                      // The twentieth report cancels. Each of the first 19 let one trial run,
                      // hence 19 trials and 20 readings of the old file.
                      return ++calls < 20;
                  }),
              UI::PngCancelled);
    EXPECT_EQ(m_encoder.trials.size(), 19u);
    EXPECT_EQ(seen, std::vector<std::string>(20, "old content"));
    EXPECT_EQ(TestSupport::readFileText(m_path), "old content");

    // Sizes grow with the index, which starts at 19 here. The first trial is smallest at 119
    // bytes, but the final encoding is the 37th of this run and has 100 + 19 + 36 = 155, so the
    // length shows which one was written.
    m_encoder.size = [](const PngWriteOptions&, std::size_t trial) { return 100 + trial; };
    EXPECT_EQ(run({}), UI::PngWritten);
    EXPECT_EQ(TestSupport::readFileText(m_path), std::string(100 + 19 + 36, 'x')) << "the final encoding alone";

    m_path = (m_folder / "missing" / "shot.png").string();
    EXPECT_EQ(run({}), UI::PngCannotOpenFile);
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
}

TEST_F(PngSizeSearchTest, TheRealSearchWritesAValidFile) {
    UI::Bmp::Bitmap picture(24, 16);
    for (std::size_t i = 0; i < picture.red().size(); ++i) {
        picture.red()[i] = float(i % 7 * 30);
        picture.green()[i] = float(i / 24 * 10);
        picture.blue()[i] = 40.0f;
    }
    std::vector<float> seen;
    const UI::PngWriteResult result =
        UI::writePngFile(m_path.c_str(), picture, false, true, {}, [&](void*, float p) {
            seen.push_back(p);
            return true;
        });
    EXPECT_EQ(result, UI::PngWritten);
    EXPECT_EQ(seen.size(), 38u);
    const auto decoded = PngTest::read(m_path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 24u);
    // Pixel 25 of a picture 24 wide is column 1 of row 1, and each pixel takes four bytes.
    EXPECT_EQ(decoded->rgba[4 * 25 + 0], 120); // 25 % 7 x 30
    EXPECT_EQ(decoded->rgba[4 * 25 + 1], 10);
    // The exit status is zero only if pngcheck can be run and accepts the file, so a machine
    // without the tool fails here.
    EXPECT_EQ(std::system(("pngcheck -q '" + m_path + "' > /dev/null 2>&1").c_str()), 0);
}

} // namespace

// A screenshot saved over a PNG the user had, with the process killed during
// the save at several points (before the first trial, among the trials,
// before the final encoding, and a moment into the final encoding and
// write): the file is always the old PNG or the whole new one, never empty
// or a trial.
TEST(PngSaveKilled, TheFileIsTheOldPngOrTheNewOneWhereverTheProcessDies) {
    TestSupport::TempFolder temp{"kv-pngkill"};
    const fs::path path = temp.path() / "shot.png";
    UI::Bmp::Bitmap oldPicture(8, 8);
    ASSERT_EQ(UI::writePngFile(path.c_str(), oldPicture, false, false, {}), UI::PngWritten);
    // Kept both to recognise an untouched file and to put the old one back between kill points.
    const std::string oldBytes = TestSupport::readFileText(path);
    UI::Bmp::Bitmap picture(160, 120);
    for (std::size_t i = 0; i < picture.red().size(); ++i) {
        picture.red()[i] = float(i * 7919 % 251);
        picture.green()[i] = float(i / 160 * 2);
        picture.blue()[i] = float(i % 160);
    }
    const std::string pathText = path.string();
    struct Point {
        int report;           // the progress report at which the process dies
        long microsecondsOn;  // and after how long from there; 0: at once
    } const points[] = {{0, 0}, {1, 0}, {18, 0}, {30, 0}, {37, 0}, {37, 1000}, {37, 20000}};
    for (const Point& point : points) {
        SCOPED_TRACE(testing::Message() << "killed at report " << point.report << " + " << point.microsecondsOn
                                        << " us");
        // The child saves and dies on its own copy of memory; the two processes share only the
        // file, which the parent inspects after the child has ended.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int reports = 0;
            UI::writePngFile(pathText.c_str(), picture, false, true, {}, [&](void*, float) {
                // The count goes up after the comparison, so report 0 is the first one and the
                // condition holds only once per child.
                if (reports++ == point.report) {
                    // SIGKILL cannot be caught, so no destructor or cleanup code runs in the
                    // child.
                    if (point.microsecondsOn == 0)
                        ::raise(SIGKILL);
                    // The zeroed interval makes the timer fire once. The callback then returns
                    // true, so the save goes on until the alarm arrives.
                    itimerval timer{};
                    timer.it_value.tv_usec = point.microsecondsOn;
                    // The default action of SIGALRM ends the process, whatever handling the child
                    // inherited from the test program.
                    std::signal(SIGALRM, SIG_DFL);
                    ::setitimer(ITIMER_REAL, &timer, nullptr);
                }
                return true;
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string bytes = TestSupport::readFileText(path);
        if (bytes != oldBytes) {
            // Changed bytes are accepted only if they decode completely, and the width of 160
            // tells the new picture from the old one, which is 8 wide.
            const auto decoded = PngTest::read(path);
            ASSERT_TRUE(decoded) << "neither the old PNG nor a whole new one: " << bytes.size() << " bytes";
            EXPECT_EQ(decoded->width, 160u);
            // The next kill point must start from the old file again; the unnamed stream closes at
            // the end of this statement.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << oldBytes;
        }
        // A killed child may leave its temporary file behind. With a delayed alarm the save can
        // finish first, and a child that exits normally must have left none.
        EXPECT_FALSE(!TestSupport::temporariesBeside(path).empty() && WIFEXITED(status))
            << "a save that ended left its temporary file";
    }
}
