// One keystroke of the directory filter: the tool list box rebuilt from the
// loaded catalog and laid out, beside a baseline that appends the same number
// of plain labels to the same box in the same way. Run offscreen; compare the
// medians (filter / baseline = the cost of a card in plain labels).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalog/tool.h"
#include "clientui/directory.h"
#include "clientui/shell.h"

namespace {

const char* const kCategories[] = {"DNS", "Email", "Network", "Reference", "Security"};
const char* const kAvailability[] = {"implemented", "local-utility", "planned", "external"};

std::vector<catalog::Tool> makeCatalog(int n) {
  std::vector<catalog::Tool> tools;
  tools.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    catalog::Tool t;
    t.ID = "tool-" + std::to_string(i);
    t.Name = "Diagnostic Tool " + std::to_string(i);
    t.Category = kCategories[i % 5];
    t.Purpose =
        "Checks the records, headers and reputation of a target (" + std::to_string(i) + ")";
    t.Provenance = "native";
    t.Availability = kAvailability[i % 4];
    t.Execution = "sync";
    tools.push_back(std::move(t));
  }
  return tools;
}

// The directory tab's frame: search field, vertical-only scroll area, box.
struct Frame {
  clientui::Shell shell;
  std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();

  explicit Frame(int n) {
    shell.window = window.get();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    shell.toolSearch = new QLineEdit;
    layout->addWidget(shell.toolSearch);
    shell.toolListBox = new QWidget;
    (new QVBoxLayout(shell.toolListBox))->setAlignment(Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(shell.toolListBox);
    layout->addWidget(scroll, 1);
    window->setCentralWidget(page);
    window->resize(1024, 768);
    window->show();
    shell.loadedCatalog = makeCatalog(n);
    settle();
  }

  // Until laid out: pending shows and layout requests delivered, the box's
  // layout active and its children placed.
  void layOut() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    shell.toolListBox->layout()->activate();
  }

  // Outside the timing: paints and deferred deletes of the last iteration.
  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void checkLaidOut(benchmark::State& state, int expected) {
    QLayout* layout = shell.toolListBox->layout();
    if (layout->count() != expected) state.SkipWithError("wrong number of widgets");
    QWidget* last = layout->itemAt(layout->count() - 1)->widget();
    if (!last || !last->isVisible() || last->geometry().y() <= 0)
      state.SkipWithError("box not laid out");
  }
};

void BM_FilterKeystroke(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Frame frame(n);
  // Two keystrokes that both keep every tool: "c" then "ch", as typed.
  const QString keys[] = {QStringLiteral("c"), QStringLiteral("ch")};
  int k = 0;
  for (auto _ : state) {
    clientui::filterDirectory(frame.shell, keys[k ^= 1]);
    frame.layOut();
    state.PauseTiming();
    frame.checkLaidOut(state, n);
    Frame::settle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_BaselinePlainLabels(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Frame frame(n);
  QWidget* box = frame.shell.toolListBox;
  QLayout* layout = box->layout();
  for (auto _ : state) {
    // Rebuilt the way the filter rebuilds: old widgets deleted and new ones
    // appended while the box is hidden, then shown together.
    box->hide();
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const catalog::Tool& tool : frame.shell.loadedCatalog) {
      auto* label = new QLabel(QString::fromStdString(tool.Name), box);
      label->setTextFormat(Qt::PlainText);
      layout->addWidget(label);
    }
    box->show();
    frame.layOut();
    state.PauseTiming();
    frame.checkLaidOut(state, n);
    Frame::settle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void configure(benchmark::internal::Benchmark* b) {
  b->Arg(50)
      ->Arg(1000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_BaselinePlainLabels)->Apply(configure);
BENCHMARK(BM_FilterKeystroke)->Apply(configure);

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
