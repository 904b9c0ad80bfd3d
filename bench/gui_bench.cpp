// The desktop program's costs on the offscreen platform: a full render of a panel against the
// redraw after one edit, and, over the real serial port to the simulated unit paced at 115200
// baud, a tab switch and the write-back of one edited value from the event to the painted
// panel, as ratios to their line-time models; the job sheets of all 14 jobs, drawn and saved as
// a PDF. Run: build/bench/z9_gui_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QPdfWriter>
#include <QTabBar>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "core/model/panel_model.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "line_model.h"
#include "support/temp_dir.h"
#include "ui/app/job_sheet.h"
#include "ui/app/main_frame.h"
#include "ui/app/overview_commands.h"
#include "ui/app/overview_window.h"
#include "ui/panel/panel_canvas.h"

namespace {

using namespace z9;

JobRecord SampleJob(int index) {
    const sim::Eeprom image = sim::SampleImage();
    JobRecord job{};
    std::copy_n(image.begin() + (index + FirstJobPage) * PageSize, PageSize, job.begin());
    return job;
}

// At the zoom of the argument (percent).
void FullRender(benchmark::State& state) {
    JobRecord job = SampleJob(3);
    PanelModel model;
    model.LoadRecord(&job);
    qt::PanelCanvas canvas;
    canvas.SetZoom(static_cast<int>(state.range(0)));
    canvas.Render(model);  // the width cache is warm from here on, as after a program's start
    for (auto _ : state) {
        canvas.Render(model);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}
BENCHMARK(FullRender)->ArgName("zoom")->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// One value changed and set back in turn: the rules run and only the rows whose state word
// changed are drawn again.
void RedrawAfterOneEdit(benchmark::State& state) {
    JobRecord job = SampleJob(3);
    PanelModel model;
    model.LoadRecord(&job);
    qt::PanelCanvas canvas;
    canvas.SetZoom(static_cast<int>(state.range(0)));
    canvas.Render(model);
    const std::uint8_t loaded = model.Record()[job::GasPreFlow];
    std::size_t redrawn = 0;
    for (auto _ : state) {
        model.Record()[job::GasPreFlow] = static_cast<std::uint8_t>(
            model.Record()[job::GasPreFlow] == loaded ? loaded + 1 : loaded);
        model.RunRules(false);
        redrawn = canvas.RedrawChangedRows(model).size();
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
    state.counters["rows_redrawn"] = static_cast<double>(redrawn);
}
BENCHMARK(RedrawAfterOneEdit)->ArgName("zoom")->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

qt::SheetSource SampleSheets() {
    DocumentFile document;
    const sim::Eeprom image = sim::SampleImage();
    std::copy(image.begin(), image.end(), document.image.begin());
    return qt::SheetOfDocument(document, "sample.z9b", std::nullopt);
}

// The 14 pages drawn into a PDF in memory: the rendering alone, without the save.
void JobSheetsPaint(benchmark::State& state) {
    const qt::SheetSource source = SampleSheets();
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageLayout(qt::SheetPageLayout());
            if (!qt::PaintJobSheets(writer, source, true, QDateTime::currentDateTime())) {
                state.SkipWithError("the pages could not be drawn");
                break;
            }
        }
        bytes = buffer.size();
    }
    state.counters["pdf_kib"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(JobSheetsPaint)->Unit(benchmark::kMillisecond);

// The same pages as File > Export Job Sheet saves them: drawn, then written safely to a file.
void JobSheetsPdf(benchmark::State& state) {
    const qt::SheetSource source = SampleSheets();
    test::TempDir dir;
    const std::string path = (dir.Path() / "sheets.pdf").string();
    for (auto _ : state) {
        std::string why;
        if (!qt::WriteJobSheetPdf(path, source, true, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
}
BENCHMARK(JobSheetsPdf)->Unit(benchmark::kMillisecond);

// The whole program over a paced pseudo-terminal.
class Desktop {
public:
    Desktop() {
        // Called on the server's thread.
        unit_.OnCommand([this](const std::string&) { ++commands; });
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        options.baud = 115200;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        const std::string link = options.linkPath;
        frame = std::make_unique<qt::CMainFrame>([link] { return OpenSerialConnection(link); });
        frame->Start();
        frame->show();
        QCoreApplication::processEvents();
    }

private:
    sim::SimUnit unit_{sim::SampleImage()};
    test::TempDir dir_;
    std::unique_ptr<sim::ServerThread> server_;

public:
    std::atomic<int> commands{0};  // that the unit received
    std::unique_ptr<qt::CMainFrame> frame;
};

// A tab change closes the shown job, unedited, without a command and reads the new one: one page
// read, then the new panel is painted. Run with QT_SCALE_FACTOR=2 for a device-pixel ratio of 2.
void DesktopTabSwitch(benchmark::State& state) {
    Desktop desktop;
    QTabBar* tabs = desktop.frame->Tabs();
    int next = 1;
    bench::Ratio ratio(state, &desktop.commands);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tabs->setCurrentIndex(next);
        desktop.frame->Panel()->viewport()->repaint();
        const double seconds = bench::SecondsSince(start);
        next = (next + 1) % JobCount;
        ratio.Add(seconds, bench::LineModel(1, 0));
    }
}
BENCHMARK(DesktopTabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

// One edited value: the job-changed pass (one page read, one write, the confirming page
// read) and the repaint.
void DesktopWriteBack(benchmark::State& state) {
    Desktop desktop;
    bench::Ratio ratio(state, &desktop.commands);
    for (auto _ : state) {
        state.PauseTiming();
        PanelModel& model = desktop.frame->Panel()->Model();
        model.Record()[job::GasPreFlow] =
            static_cast<std::uint8_t>(model.Record()[job::GasPreFlow] == 10 ? 11 : 10);
        model.AfterRowEdit(0);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        desktop.frame->WriteBackChangedJob();
        desktop.frame->Panel()->viewport()->repaint();
        const double seconds = bench::SecondsSince(start);
        ratio.Add(seconds, bench::LineModel(2, 1));
    }
}
BENCHMARK(DesktopWriteBack)->UseManualTime()->Unit(benchmark::kMillisecond);

// Display > Job Overview on a unit not read yet: the backup's 16 page reads, the 14 lines built
// and the list painted, against the backup's line time. A new program per iteration (outside
// the time): once read, the overview is kept current without reading again.
void DesktopOverview(benchmark::State& state) {
    bench::Ratio ratio(state);
    int commands = 0;
    for (auto _ : state) {
        Desktop desktop;
        const int before = desktop.commands.load();
        const auto start = std::chrono::steady_clock::now();
        desktop.frame->Overview().ShowOverview();
        desktop.frame->Overview().Overview().repaint();
        const double seconds = bench::SecondsSince(start);
        commands += desktop.commands.load() - before;
        ratio.Add(seconds, bench::LineModel(EepromPages, 0));
    }
    state.counters["commands"] = static_cast<double>(commands) / state.iterations();
}
BENCHMARK(DesktopOverview)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
