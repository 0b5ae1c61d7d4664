// The progress line of a long scan.
#include "progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(Progress, ShowsAfterTheDelayAtMostTenTimesASecondAndErasesItself) {
    using namespace std::chrono_literals;
    Progress::Clock::time_point now{};
    std::ostringstream out;
    {
        Progress progress(out, /*enabled=*/true, 1200, 1s, [&] { return now; });
        progress.done("models/vae/a.safetensors");  // too soon
        now += 1s;
        progress.done("models/vae/b.safetensors");
        now += 50ms;
        progress.done("models/vae/c.safetensors");  // drawn a moment ago
        now += 100ms;
        progress.done("b.gguf");
    }
    EXPECT_EQ(out.str(),
              "\r\x1b[Kwhichmodel: 2 of 1,200 files · models/vae"
              "\r\x1b[Kwhichmodel: 4 of 1,200 files · ."
              "\r\x1b[K");

    // A fetch that runs over a second takes the folder's place until it is done.
    std::ostringstream fetches;
    {
        Progress progress(fetches, /*enabled=*/true, 2, 0s, [&] { return now; });
        progress.done("models/a.safetensors");
        progress.fetching({"http://host/b.gguf", 512, 900ms, false});  // not yet
        progress.fetching({"http://host/b.gguf", 2'000'000, 1500ms, false});
        progress.fetching({"http://host/other.gguf", 0, 0ms, true});  // not the one shown
        progress.fetching({"http://host/b.gguf", 2'000'000, 1600ms, true});
    }
    EXPECT_EQ(fetches.str(),
              "\r\x1b[Kwhichmodel: 1 of 2 files · models"
              "\r\x1b[Kwhichmodel: 1 of 2 files · fetching http://host/b.gguf: 2.0 MB"
              "\r\x1b[Kwhichmodel: 1 of 2 files · models"
              "\r\x1b[K");

    std::ostringstream quiet;
    {
        Progress progress(quiet, /*enabled=*/false, 3, 0s, [&] { return now; });
        progress.done("a.gguf");
    }
    EXPECT_EQ(quiet.str(), "");
}

}  // namespace
