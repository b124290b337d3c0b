// The chats list with 10,000 chats offscreen: filling the list and its first
// paint, a frame while scrolling by wheel steps, an arrival that moves one
// row to the top, and the memory the list keeps per row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "screens/home/chats_list.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::home {
namespace {

constexpr int kChats = 10'000;

std::vector<ContactPreview> chats(std::int64_t now) {
    std::vector<ContactPreview> lines;
    lines.reserve(kChats);
    for (int i = 0; i < kChats; ++i) {
        ContactPreview c;
        c.id = "peer-" + std::to_string(i);
        c.faceKey = c.id;
        c.nickname = "Friend number " + std::to_string(i);
        c.lastLine = "The last thing we said to each other, number " + std::to_string(i);
        c.lastAt = now - std::int64_t(i) * 60'000;
        c.unread = i % 7 == 0 ? i % 30 : 0;
        lines.push_back(std::move(c));
    }
    return lines;
}

std::unique_ptr<ChatsList> makeList() {
    auto list = std::make_unique<ChatsList>(ChatsList::Actions{});
    list->setAttribute(Qt::WA_DontShowOnScreen);
    list->resize(460, 900);
    list->show();
    return list;
}

void paintOnce(ChatsList& list, QImage& target) {
    QPainter p(&target);
    list.viewport()->render(&p);
}

void BM_FillAndFirstPaint(benchmark::State& state) {
    const auto lines = chats(Clock::current().nowMs());
    QImage target(460, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto list = makeList();
        list->setLines(lines, {}, std::nullopt, true);
        QCoreApplication::processEvents();
        paintOnce(*list, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_FillAndFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WheelScrollFrame(benchmark::State& state) {
    auto list = makeList();
    list->setLines(chats(Clock::current().nowMs()), {}, std::nullopt, true);
    QCoreApplication::processEvents();
    QImage target(460, 900, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = list->verticalScrollBar();
    int step = 120;
    double worst = 0;
    for (auto _ : state) {
        // One wheel notch of three lines, then the frame it shows.
        const auto start = std::chrono::steady_clock::now();
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        paintOnce(*list, target);
        benchmark::DoNotOptimize(target.bits());
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The goal is every frame, not the mean, under 8 ms.
    state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(BM_WheelScrollFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ArrivalMovesOneRow(benchmark::State& state) {
    auto list = makeList();
    auto lines = chats(Clock::current().nowMs());
    list->setLines(lines, {}, std::nullopt, true);
    QCoreApplication::processEvents();
    std::int64_t at = Clock::current().nowMs();
    for (auto _ : state) {
        // The last chat gets a message and moves to the top. Making the new
        // lines is the state's work, not the list's: it is not timed.
        state.PauseTiming();
        ContactPreview c = lines.back();
        lines.pop_back();
        c.lastAt = ++at;
        ++c.unread;
        lines.insert(lines.begin(), std::move(c));
        std::vector<ContactPreview> next = lines;
        state.ResumeTiming();
        list->setLines(std::move(next), {}, std::nullopt, true);
    }
}
BENCHMARK(BM_ArrivalMovesOneRow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same arrival while the moved rows glide to their places, and its frames.
void BM_ArrivalGlideFrame(benchmark::State& state) {
    auto list = makeList();
    auto lines = chats(Clock::current().nowMs());
    list->setLines(lines, {}, std::nullopt, true);
    QCoreApplication::processEvents();
    QImage target(460, 900, QImage::Format_ARGB32_Premultiplied);
    std::int64_t at = Clock::current().nowMs();
    for (auto _ : state) {
        state.PauseTiming();
        ContactPreview c = lines[20];  // a chat in view gets a message
        lines.erase(lines.begin() + 20);
        c.lastAt = ++at;
        lines.insert(lines.begin(), std::move(c));
        std::vector<ContactPreview> next = lines;
        state.ResumeTiming();
        list->setLines(std::move(next), {}, std::nullopt, false);
        paintOnce(*list, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_ArrivalGlideFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory of the process in bytes (Linux).
double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

void BM_MemoryPerRow(benchmark::State& state) {
    auto list = makeList();
    auto lines = chats(Clock::current().nowMs());
    QCoreApplication::processEvents();
    const double before = residentBytes();
    list->setLines(std::move(lines), {}, std::nullopt, true);
    QCoreApplication::processEvents();
    const double after = residentBytes();
    for (auto _ : state) benchmark::DoNotOptimize(list->listModel().size());
    // What the model keeps for one row: the entry, its line and its look.
    const auto& model = list->listModel();
    std::size_t bytes = 0;
    for (int i = 0; i < model.size(); ++i) {
        const ListEntry& e = model.entry(i);
        bytes += sizeof(ListEntry) + e.key.capacity() + e.look.capacity();
        if (e.item) {
            if (auto c = e.item->contact())
                bytes += c->id.capacity() + c->faceKey.capacity() + c->nickname.value_or("").capacity() +
                         c->lastLine.value_or("").capacity();
        }
    }
    state.counters["bytes_per_row"] = double(bytes) / model.size();
    // What the whole process grew by for the list's rows (the lines it keeps,
    // the rows, the model and the view's layout), per row.
    state.counters["resident_per_row"] = (after - before) / model.size();
}
BENCHMARK(BM_MemoryPerRow)->Iterations(1);

}  // namespace
}  // namespace zenfa::home

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    zenfa::setUpVeskFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
