// A close of the window while the start's search waits for the service's answer, run again and
// again: every run must end at once with both files saved, whatever the event loop was doing
// when the close came. The time is from the close to the end of the run (the program's event
// loop returned); the counter lost_closes counts the runs that did not end within a second of
// the close, or did not save. Run with busy threads beside it, as on a loaded machine.
#include "BenchMain.h"

#include "FakeBrowserPane.h"
#include "StallingService.h"

#include "app/MainWindow.h"
#include "app/Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

MainWindow* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

bool saved(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

// Argument: threads that keep the processor busy meanwhile.
void BM_CloseWhileTheAnswerIsAwaited(benchmark::State& state) {
    std::atomic<bool> busy{true};
    std::vector<std::thread> burners;
    for (int i = 0; i < state.range(0); ++i)
        burners.emplace_back([&busy] {
            volatile unsigned long spin = 0;
            while (busy)
                spin = spin + 1;
        });
    int lost = 0;
    for (auto _ : state) {
        StallingService service(LoadPhase::Header);
        QTemporaryDir dir;
        MainWindowOptions options;
        options.serviceHost = *ServiceHost::parse(service.host());
        options.settingsFilePath = dir.filePath(QStringLiteral("Sorvel.ini"));
        options.historyFileName = dir.filePath(QStringLiteral("log_search.ini"));
        options.createBrowserPane = browserPaneOf<FakeBrowserPane>();
        QElapsedTimer sinceClose;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            MainWindow* window = shownMainWindow();
            if (sinceClose.isValid() || !window || !service.stalled())
                return;
            sinceClose.start();
            window->close();
        });
        closer.start(1);
        runApplication(*qApp, options, StartOptions{QStringLiteral("猫"), nullptr, false});
        closer.stop();
        const qint64 elapsed = sinceClose.isValid() ? sinceClose.nsecsElapsed() : 0;
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
        if (!sinceClose.isValid() || elapsed > 1'000'000'000 || service.stallEnded() ||
            !saved(options.settingsFilePath, "S1_C4=") ||
            !saved(options.historyFileName, "HistoryCount="))
            ++lost;
    }
    busy = false;
    for (std::thread& burner : burners)
        burner.join();
    state.counters["lost_closes"] = lost;
}

BENCHMARK(BM_CloseWhileTheAnswerIsAwaited)
    ->ArgName("busy_threads")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
