#include "core/runtime/trace.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/fs/file_system.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

class TraceTest : public ::testing::Test {
protected:
    void TearDown() override {
        stopTrace();
        unsetenv("ZENFA_TRACE");
    }
    test::TempFolder folder;
    std::string file() const { return joinPath(folder.path(), "trace.txt"); }
};

TEST_F(TraceTest, OnlyExactlyOneTurnsTracingOn) {
    for (const char* value : {"0", "true", "yes", " 1", "1 ", "11", ""}) {
        setenv("ZENFA_TRACE", value, 1);
        startTrace(folder.path());
        trace("nothing");
        EXPECT_FALSE(traceFile()) << "ZENFA_TRACE=\"" << value << "\"";
    }
    unsetenv("ZENFA_TRACE");
    startTrace(folder.path());
    EXPECT_FALSE(traceFile());
    EXPECT_FALSE(files().exists(file()));
}

TEST_F(TraceTest, AppendsOneLinePerNoteWithLocalIsoTime) {
    setenv("ZENFA_TRACE", "1", 1);
    startTrace(folder.path());
    trace("boot ready");
    trace("poll 3 frames");
    const std::string text = asText(files().read(file()));
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? (boot ready|poll 3 frames)\n)");
    std::smatch m;
    std::string rest = text;
    int lines = 0;
    while (std::regex_search(rest, m, line, std::regex_constants::match_continuous)) {
        ++lines;
        rest = m.suffix();
    }
    EXPECT_EQ(lines, 2) << text;
    EXPECT_TRUE(rest.empty()) << text;
}

TEST_F(TraceTest, AnUnwritableTraceFileIsIgnored) {
    traceTo(joinPath(joinPath(folder.path(), "missing-folder"), "trace.txt"));
    EXPECT_NO_THROW(trace("dropped"));
}

TEST(IsoLocalTime, MillisecondsAndMicrosecondsWhenNotZero) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        std::int64_t micros;
        const char* text;
    };
    for (const Case& c : {Case{0, "1970-01-01T00:00:00.000"},
                          Case{1'781'991'216'123'000, "2026-06-20T21:33:36.123"},
                          Case{1'781'991'216'123'456, "2026-06-20T21:33:36.123456"},
                          Case{-1, "1969-12-31T23:59:59.999999"}}) {
        EXPECT_EQ(isoLocalTime(c.micros), c.text);
    }
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(isoLocalTime(0), "1970-01-01T01:00:00.000");
    unsetenv("TZ");
    tzset();
}

struct ShelfFull : std::runtime_error {
    ShelfFull() : std::runtime_error("shelf full") {}
};

TEST(FailureNote, AreaWhatWasNotDoneAndTheTypeInBrackets) {
    EXPECT_EQ(failureNote("outbox", "drain skipped", ShelfFull()), "outbox: drain skipped [ShelfFull]");
    EXPECT_EQ(failureNote("boot", "no relays", FileError("/x", "gone")), "boot: no relays [FileError]");
    EXPECT_EQ(failureNote("poll", "no frames", std::make_exception_ptr(std::out_of_range("i"))),
              "poll: no frames [out_of_range]");
    EXPECT_EQ(failureNote("poll", "no frames", std::make_exception_ptr(42)), "poll: no frames [unknown]");
}

}  // namespace
}  // namespace zenfa
