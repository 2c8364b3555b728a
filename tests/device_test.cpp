// The desktop device's link opener: started without waiting, watched off the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/device/device.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// An opener that records its argument, then waits until the test lets it go and exits with `status`.
fs::path fake_opener(const test_support::ScratchDir& dir, int status) {
    // The script stores its argument without a newline, so the test can compare it exactly. It
    // gives up waiting after 1000 sleeps of 0.01 s, about ten seconds, so a failed test cannot
    // leave it running for good.
    fs::path script = dir.write("opener.sh", "#!/bin/sh\n"
                                             "printf '%s' \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n"
                                             "i=0\n"
                                             "while [ ! -e \"$(dirname \"$0\")/release\" ] && [ $i -lt 1000 ]; do\n"
                                             "  sleep 0.01; i=$((i+1))\n"
                                             "done\n"
                                             "exit " + std::to_string(status) + "\n");
    // A written file is not executable by default, and the device has to run this one as a
    // program.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Polls for up to 1000 steps of 10 ms, about ten seconds, then asks once more for the result. The
// condition is therefore called many times and must not change what it tests.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// A file that cannot be opened gives an empty string, not an error, so a polling condition may
// call this too early.
std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(LinkOpener, ReturnsWhileTheOpenerRunsAndReportsItsFailure) {
    test_support::ScratchDir dir("opener");
    DeviceOptions options;
    options.opener = fake_opener(dir, 3).string();
    // 20 characters of address plus 300 make 320, long enough that the failure message has to
    // shorten it.
    const std::string url = "https://example.com/" + std::string(300, 'p');
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the device before the captured text is read.
        DesktopDevice device(options);
        // The opener waits for "release", which comes only after open_url returned.
        ASSERT_TRUE(device.open_url(url));
        // Certain to be one here: the script cannot end normally before "release" exists, and that
        // is written further down.
        EXPECT_EQ(device.openers_running(), 1u);
        // The shell creates the file before printf fills it, so existence alone could be seen too
        // early; the content must match as well.
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "opened.txt") && read_text(dir / "opened.txt") == url; }));
        // Lets the script leave its loop and exit with status 3, which the message must then
        // report.
        dir.write("release", "");
        EXPECT_TRUE(eventually([&] { return device.openers_running() == 0; }));
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("failed to open https://example.com/ppp"), std::string::npos) << err;
    EXPECT_NE(err.find("(exit status 3)"), std::string::npos) << err;
    EXPECT_EQ(err.find(url), std::string::npos) << "the address is cut in messages";
}

TEST(LinkOpener, AQuietSuccessSaysNothing) {
    test_support::ScratchDir dir("opener");
    DeviceOptions options;
    options.opener = fake_opener(dir, 0).string();
    // Written in advance, so the script's loop ends at its first test and it exits at once with 0.
    dir.write("release", "");
    testing::internal::CaptureStderr();
    {
        DesktopDevice device(options);
        ASSERT_TRUE(device.open_url("https://example.com/"));
        EXPECT_TRUE(eventually([&] { return device.openers_running() == 0; }));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The opener matches schemes as written: one in capitals reaches it in small letters, the rest as it was.
TEST(LinkOpener, TheSchemeReachesTheOpenerInSmallLetters) {
    test_support::ScratchDir dir("opener");
    DeviceOptions options;
    options.opener = fake_opener(dir, 0).string();
    dir.write("release", "");
    DesktopDevice device(options);
    // Only the scheme changes: the capitals in "Example", "Path" and "Q" must survive.
    for (const auto& [given, handed] : {std::pair{"HTTPS://Example.com/Path?Q=1", "https://Example.com/Path?Q=1"},
                                        {"Http://example.com/", "http://example.com/"}}) {
        // Without this, the file of the previous round could be read as this round's result. On
        // the first round there is nothing to remove, which is no error.
        fs::remove(dir / "opened.txt");
        ASSERT_TRUE(device.open_url(given));
        EXPECT_TRUE(eventually([&] { return fs::exists(dir / "opened.txt") && read_text(dir / "opened.txt") == handed; }))
            << given << " reached the opener as " << read_text(dir / "opened.txt");
        EXPECT_EQ(device.opened_urls().back(), handed);
        // Each round ends with no opener running, so the next one starts from a clean count.
        EXPECT_TRUE(eventually([&] { return device.openers_running() == 0; }));
    }
}

TEST(LinkOpener, AnOpenerThatCannotStartIsReported) {
    test_support::ScratchDir dir("opener");
    DeviceOptions options;
    // The scratch directory holds no such file, so the start itself fails and open_url can return
    // false directly, unlike an opener that starts and fails later.
    options.opener = (dir / "no-such-opener").string();
    DesktopDevice device(options);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device.open_url("https://example.com/" + std::string(1 << 20, 'x')));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not start " + options.opener), std::string::npos) << err;
    EXPECT_LT(err.size(), 800u) << "a 1 MiB address is cut";
    // An opener that never started must not be left in the count.
    EXPECT_EQ(device.openers_running(), 0u);
}

TEST(LinkOpener, HeadlessRunsOnlyRecordAndCutTheMessage) {
    DeviceOptions options;
    options.open_links = false;
    // A path that could not be started: the true result below shows that the opener is not tried
    // when open_links is off.
    options.opener = "/nonexistent";
    DesktopDevice device(options);
    const std::string url = "https://example.com/" + std::string(1 << 20, 'x');
    testing::internal::CaptureStderr();
    EXPECT_TRUE(device.open_url(url));
    std::string err = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the text.
    EXPECT_EQ(err.rfind("geoquiz: would open https://example.com/xxx", 0), 0u) << err.substr(0, 100);
    EXPECT_LT(err.size(), 400u);
    // Only the message is cut; the record keeps the full address of over a million characters.
    EXPECT_EQ(device.opened_urls(), std::vector<std::string>{url});
}

// The default limit is 200: a text of exactly 200 passes unchanged, while 201 keeps the first 200
// and states the full length.
TEST(DeviceHelpers, AbridgedCutsLongTextAtACharacterBoundary) {
    EXPECT_EQ(abridged("short"), "short");
    EXPECT_EQ(abridged(std::string(200, 'a')), std::string(200, 'a'));
    EXPECT_EQ(abridged(std::string(201, 'a')), std::string(200, 'a') + "... (201 characters)");
    // "é" is two bytes; a cut inside it backs off to before it.
    EXPECT_EQ(abridged("abc\xC3\xA9", 4), "abc... (5 characters)");
}

}  // namespace
