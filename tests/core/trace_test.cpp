#include "core/runtime/trace.h"
#include "core/runtime/trace_error.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/fs/file_system.h"
#include "core/runtime/arrival_trace.h"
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
    EXPECT_NE(text.find(" start windows\n"), std::string::npos) << text;
    const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? (start windows|boot ready|poll 3 frames)\n)");
    std::smatch m;
    std::string rest = text;
    int lines = 0;
    while (std::regex_search(rest, m, line, std::regex_constants::match_continuous)) {
        ++lines;
        rest = m.suffix();
    }
    EXPECT_EQ(lines, 3) << text;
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
    for (const Case& c :
         {Case{0, "1970-01-01T00:00:00.000"}, Case{1'781'991'216'123'000, "2026-06-20T21:33:36.123"},
          Case{1'781'991'216'123'456, "2026-06-20T21:33:36.123456"}, Case{-1, "1969-12-31T23:59:59.999999"}}) {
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

TEST(StackSummary, OwnFramesOnlyTheFirstSixWithoutNumbers) {
    struct Case {
        const char* stack;
        const char* summary;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"#0  libc.so.6 abort\n#1  libstdc++ terminate\n", ""},
             Case{"#0  zenfa::Outbox::drain()  \n#1 QtCore qt_call\n#12\tzenfa::bootApp()\n",
                  "zenfa::Outbox::drain() | zenfa::bootApp()"},
             Case{"zenfa::a\nzenfa::b\nzenfa::c\nzenfa::d\nzenfa::e\nzenfa::f\nzenfa::g\n",
                  "zenfa::a | zenfa::b | zenfa::c | zenfa::d | zenfa::e | zenfa::f"},
             Case{"#x zenfa::kept as it is", "#x zenfa::kept as it is"},
         }) {
        EXPECT_EQ(stackSummary(c.stack), c.summary) << c.stack;
    }
}

TEST_F(TraceTest, AnErrorLineNamesAreaTypeAndStackButNeverTheMessage) {
    traceError("poll", ShelfFull(), "#0 zenfa::poll()");  // not tracing: nothing
    traceTo(file());
    EXPECT_EQ(traceDir(), folder.path());
    traceError("poll", ShelfFull(), "#0 zenfa::poll()\n#1 other");
    const std::string text = asText(files().read(file()));
    EXPECT_NE(text.find(" poll failed: ShelfFull at zenfa::poll()\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("shelf full"), std::string::npos) << text;
    stopTrace();
    EXPECT_FALSE(traceDir());
}

TEST_F(TraceTest, AnUncaughtErrorIsTracedBeforeTheProcessEnds) {
    EXPECT_DEATH(
        {
            traceTo(file());
            std::thread([] { throw ShelfFull(); }).join();
        },
        "");
    const std::string text = asText(files().read(file()));
    EXPECT_NE(text.find(" uncaught failed: ShelfFull at "), std::string::npos) << text;
    EXPECT_EQ(text.find("shelf full"), std::string::npos) << text;
}

TEST(ArrivalTraceLine, KindOriginAndToastTheFirstThatApplies) {
    struct Case {
        ArrivalTraceFacts facts;
        const char* line;
    };
    const Case cases[] = {
        {{.sticker = true, .poll = true, .text = "hi", .fromAccepted = true, .toastShown = true},
         "message in: sticker, accepted, toast"},
        {{.poll = true, .media = true, .inGroup = true, .fromAccepted = true, .chatOnScreen = true, .toastShown = true},
         "message in: poll, group, chat on screen"},
        {{.media = true, .file = true}, "message in: media, request, no toast"},
        {{.file = true, .text = "x"}, "message in: file, request, no toast"},
        {{.text = "  hello "}, "message in: text, request, no toast"},
        {{.text = " \n\t "}, "message in: empty, request, no toast"},
    };
    for (const Case& c : cases) EXPECT_EQ(arrivalTraceLine(c.facts), c.line);
}

}  // namespace
}  // namespace zenfa
