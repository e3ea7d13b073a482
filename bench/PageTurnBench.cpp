// How long "next page" takes in the window: from Ctrl+PageDown until the column holds the next
// twenty results with their pictures, at 0, 20 and 100 ms of latency that the server adds, with
// the next page fetched ahead and without. Each iteration is a first visit (a disk cache of its
// own): page 1 is searched and shown with its pictures, and, with fetching ahead, the next page
// has come in the background before the key is pressed.
//
// Counters: page_requests_on_turn, the requests for page 2 (its answer and pictures) the server saw
// from the key to the filled column.
#include "BenchMain.h"

#include "DelayingService.h"
#include "FakeBrowserPane.h"

#include "app/MainWindow.h"
#include "app/ResultColumn.h"
#include "controls/ClickableImage.h"
#include "search/SearchController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Runs the event loop until the condition holds; false after a minute without it.
bool runUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool columnFilled(MainWindow& window, const QString& firstTitle) {
    const ResultColumn& column = window.resultColumn();
    if (window.searchController().isLoading() ||
        window.searchController().results.value(0).title != firstTitle)
        return false;
    for (int i = 0; i < DelayingService::Pictures; ++i) {
        if (column.slotAt(i).thumbnail->picture().isNull())
            return false;
    }
    return true;
}

// Whether a request asks for page 2: its answer, or a picture of results 21 to 40.
bool forPageTwo(const QByteArray& request) {
    if (request.contains("&start=21&"))
        return true;
    const int picture = request.mid(request.indexOf("/p") + 2).split('.').value(0).toInt();
    return request.startsWith("GET /p") && picture >= 21 && picture <= 40;
}

// Arguments: the added latency in milliseconds, whether the next page is fetched ahead.
void BM_NextPage(benchmark::State& state) {
    DelayingService service(std::chrono::milliseconds(state.range(0)));
    const bool ahead = state.range(1) != 0;
    double requests = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        MainWindowOptions options;
        options.serviceHost = *ServiceHost::parse(QString::fromLatin1(service.host()));
        options.settingsFilePath = dir.filePath(QStringLiteral("Sorvel.ini"));
        options.historyFileName = dir.filePath(QStringLiteral("log_search.ini"));
        options.createBrowserPane = browserPaneOf<FakeBrowserPane>();
        MainWindow window(options);
        SearchController& controller = window.searchController();
        controller.setThumbnailCacheDirectory(dir.filePath(QStringLiteral("cache")));
        controller.settings.resultsPerPage = 20;
        controller.settings.prefetch = ahead;
        window.show();
        window.activateWindow();
        runUntil([&] { return QApplication::activeWindow() == &window; });
        controller.search(QStringLiteral("cat"));
        if (!runUntil([&] {
                return columnFilled(window, QStringLiteral("t1")) &&
                       (!ahead || controller.isPageAheadReady());
            })) {
            state.SkipWithError("page 1 did not come");
            break;
        }
        const qsizetype before = service.requestHeaders().size();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
        if (!runUntil([&] { return columnFilled(window, QStringLiteral("t21")); })) {
            state.SkipWithError("page 2 did not come");
            break;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        for (const QByteArray& request : service.requestHeaders().mid(before))
            requests += forPageTwo(request) ? 1 : 0;
    }
    state.counters["page_requests_on_turn"] = requests / static_cast<double>(state.iterations());
}

BENCHMARK(BM_NextPage)
    ->ArgNames({"latency_ms", "ahead"})
    ->ArgsProduct({{0, 20, 100}, {0, 1}})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
