// The panel's core costs, no toolkit: loading a record with every rule, the text of every row,
// and a full layout with a measurer that costs nothing (so the layout's own arithmetic shows).
// Run: build/bench/z9_core_bench

#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/model/panel_model.h"
#include "core/panel/format.h"
#include "core/panel/layout.h"
#include "core/sim/sample_image.h"

namespace {

using namespace z9;

// Sample job 4 (I-Puls, expert level): the fullest table.
JobRecord SampleJob() {
    const sim::Eeprom image = sim::SampleImage();
    JobRecord job{};
    std::copy_n(image.begin() + (3 + FirstJobPage) * PageSize, PageSize, job.begin());
    return job;
}

class FixedMeasurer final : public TextMeasurer {
public:
    int TextWidth(std::string_view text, PanelFont) override {
        return 7 * static_cast<int>(text.size());
    }
    int CellHeight() override { return 18; }
};

void LoadRecordWithRules(benchmark::State& state) {
    const JobRecord job = SampleJob();
    PanelModel model;
    for (auto _ : state) {
        JobRecord copy = job;
        model.LoadRecord(&copy);
        benchmark::DoNotOptimize(model.RowState(0));
    }
}
BENCHMARK(LoadRecordWithRules)->Unit(benchmark::kMicrosecond);

void FormatEveryRow(benchmark::State& state) {
    JobRecord job = SampleJob();
    PanelModel model;
    model.LoadRecord(&job);
    for (auto _ : state) {
        for (const ParamRow& row : model.Rows()) {
            std::string text =
                FormatRowValue(row, model.Record(), model.ProcessCode(), model.MetricDisplay());
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["rows"] = static_cast<double>(model.RowCount());
}
BENCHMARK(FormatEveryRow)->Unit(benchmark::kMicrosecond);

// range 0: the width cache emptied before every layout (the first panel of a run); 1: warm.
void LayoutPanelFake(benchmark::State& state) {
    JobRecord job = SampleJob();
    PanelModel model;
    model.LoadRecord(&job);
    FixedMeasurer measurer;
    const bool warm = state.range(0) != 0;
    for (auto _ : state) {
        if (!warm) {
            ClearWidthCache();
        }
        model.SelectLayoutTable();
        const PanelGeometry geometry = LayoutPanel(measurer, model.Rows(), model.Record(),
                                                   model.ProcessCode(), model.MetricDisplay());
        benchmark::DoNotOptimize(geometry.size);
    }
}
BENCHMARK(LayoutPanelFake)->ArgName("warm_cache")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
