// renderReportFindings on large reports, beside a baseline that appends the
// same number of plain labels to the same box. Offscreen unless the caller
// chose a platform. "Layout" stops once the box is laid out with every card
// shown; "Paint" also paints the scroll area once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "client/records.h"
#include "clientui/box.h"
#include "clientui/findings_view.h"

namespace {

// About 2 KB of evidence: 40 members of about 50 bytes.
std::string evidence(int seed) {
  std::string out = "{";
  for (int i = 0; i < 40; ++i) {
    if (i) out += ",";
    out += "\"member_" + std::to_string(i) + "\":\"value-" + std::to_string(seed) +
           "-abcdefghijklmnopqrstuvwxyz0123\"";
  }
  return out + "}";
}

// `only`: every check of that status; otherwise the five statuses in turn.
client::ReportDetail report(int checks, const char* only = nullptr) {
  static const char* statuses[] = {"pass", "fail", "warn", "info", "skip"};
  client::ReportDetail r;
  r.ID = "bench";
  r.Domain = "example.com";
  r.Profile = "full";
  r.Status = "completed";
  r.Summary = engine::types::ReportSummary{};
  for (int i = 0; i < checks; ++i) {
    engine::types::Result c;
    c.ID = "check-" + std::to_string(i);
    c.Category = "dns";
    c.Status = only ? only : statuses[i % 5];
    c.Explanation =
        "The record was found and parsed; nothing unusual about check " + std::to_string(i);
    c.Evidence.bytes = evidence(i);
    c.Vantage = "eu-west-1";
    c.DurationMs = i;
    r.Checks.push_back(std::move(c));
  }
  return r;
}

// A window like the audit tab's lower half: a vertical-only scroll area
// holding a box with a vertical layout.
struct Scene {
  QMainWindow window;
  QScrollArea* scroll = new QScrollArea;
  QWidget* box = new QWidget;

  Scene() {
    auto* layout = new QVBoxLayout(box);
    layout->setAlignment(Qt::AlignTop);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(box);
    window.setCentralWidget(scroll);
    window.resize(1000, 800);
    window.show();
    settle();
  }

  // Runs the queued shows and layout requests that appending left behind.
  void settle() {
    QCoreApplication::sendPostedEvents();
    box->layout()->activate();
    QCoreApplication::sendPostedEvents();
  }

  void empty() {
    clientui::clearBox(box);
    QCoreApplication::processEvents();
  }
};

// Never destroyed: it must not outlive the application object.
Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

// kHidden: fill the box while it is hidden, as renderReportFindings does;
// otherwise append to the visible box, which shows each label later by a
// queued call followed by a layout pass of the whole box.
template <bool kHidden>
void plainLabels(QWidget* box, int n) {
  if constexpr (kHidden) box->hide();
  clientui::clearBox(box);
  for (int i = 0; i < n; ++i) {
    auto* label = new QLabel(QStringLiteral("check-%1 [dns] plain label").arg(i));
    label->setTextFormat(Qt::PlainText);
    box->layout()->addWidget(label);
  }
  if constexpr (kHidden) box->show();
}

enum class Fill { kFindings, kLabels, kLabelsNaive };

template <bool kPaint, Fill kFill>
void run(benchmark::State& state, const char* status = nullptr) {
  Scene& s = scene();
  const int n = static_cast<int>(state.range(0));
  const client::ReportDetail r = report(n, status);
  for (auto _ : state) {
    state.PauseTiming();
    s.empty();
    state.ResumeTiming();
    if constexpr (kFill == Fill::kFindings) {
      clientui::renderReportFindings(s.box, &r);
    } else {
      plainLabels<kFill == Fill::kLabels>(s.box, n);
    }
    s.settle();
    if constexpr (kPaint) s.scroll->repaint();
  }
  state.counters["children"] = s.box->layout()->count();
}

void BM_Baseline_Labels_Layout(benchmark::State& st) { run<false, Fill::kLabels>(st); }
void BM_Baseline_Labels_Paint(benchmark::State& st) { run<true, Fill::kLabels>(st); }
void BM_Baseline_NaiveLabels_Paint(benchmark::State& st) { run<true, Fill::kLabelsNaive>(st); }
void BM_Findings_Layout(benchmark::State& st) { run<false, Fill::kFindings>(st); }
void BM_Findings_Paint(benchmark::State& st) { run<true, Fill::kFindings>(st); }
// One kind of card only: each status badge draws its own emoji.
void BM_FindingsOfKind_Paint(benchmark::State& st, const char* status) {
  run<true, Fill::kFindings>(st, status);
}

#define FINDINGS_BENCH(fn)            \
  BENCHMARK(fn)                       \
      ->Arg(100)                      \
      ->Arg(1000)                     \
      ->Unit(benchmark::kMillisecond) \
      ->Iterations(5)                 \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
FINDINGS_BENCH(BM_Baseline_Labels_Layout);
FINDINGS_BENCH(BM_Baseline_Labels_Paint);
FINDINGS_BENCH(BM_Baseline_NaiveLabels_Paint);
FINDINGS_BENCH(BM_Findings_Layout);
FINDINGS_BENCH(BM_Findings_Paint);

#define KIND_BENCH(status)                                    \
  BENCHMARK_CAPTURE(BM_FindingsOfKind_Paint, status, #status) \
      ->Arg(1000)                                             \
      ->Unit(benchmark::kMillisecond)                         \
      ->Iterations(5)                                         \
      ->Repetitions(5)                                        \
      ->ReportAggregatesOnly(true)
KIND_BENCH(pass);
KIND_BENCH(fail);
KIND_BENCH(warn);
KIND_BENCH(info);
KIND_BENCH(skip);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
