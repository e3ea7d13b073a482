#include "AppTestUtil.h"
#include "StallingService.h"

#include "controls/HistoryComboBox.h"
#include "platform/InstanceChannel.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <thread>

using namespace std::chrono_literals;

namespace {

enum class Interruption { Close, Escape, NewSearch, SecondStart };

const char* nameOf(Interruption interruption) {
    switch (interruption) {
    case Interruption::Close:
        return "a close";
    case Interruption::Escape:
        return "Escape";
    case Interruption::NewSearch:
        return "a new search";
    case Interruption::SecondStart:
        return "a second start with a keyword";
    }
    return "";
}

// What the run saw of the interruption, read once it has ended.
struct Seen {
    bool stalled = false;
    bool closeAccepted = false;
    // Right after the interruption: the load stopped (Escape) or the new one under way.
    bool actedAtOnce = false;
    QString status;
    QStringList history;
};

} // namespace

// A page load waits in any phase — the name lookup, the connection, the TLS handshake, sending,
// the answer's header, its body, the pictures — and is interrupted: a close, Escape, a new
// search, a second start with a keyword. Each is acted on at once: the close ends the run with
// both files saved, Escape ends the load, the new search replaces the load (and shows its page
// where the server can answer it). Nothing waits for the stalled server.
TEST(InterruptionTest, EachInterruptionIsActedOnAtOnceInEachPhase) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.path());
    for (const LoadPhase phase :
         {LoadPhase::Lookup, LoadPhase::Connect, LoadPhase::Handshake, LoadPhase::Send,
          LoadPhase::Header, LoadPhase::Body, LoadPhase::Pictures}) {
        for (const Interruption interruption :
             {Interruption::Close, Interruption::Escape, Interruption::NewSearch,
              Interruption::SecondStart}) {
            SCOPED_TRACE(std::string(nameOf(phase)) + ", " + nameOf(interruption));
            QTemporaryDir dir;
            RecordedMessages messages;
            StallingService service(phase);
            InstanceChannel channel;
            if (interruption == Interruption::SecondStart) {
                ASSERT_TRUE(channel.listen(InstanceMarkerName));
            }
            Seen seen;
            const InTheLoop run([&] {
                MainWindow* window = activatedMainWindow();
                if (!window)
                    return;
                const SearchController& controller = window->searchController();
                auto* box = findIn<HistoryComboBox>(*window, "keywordBox");
                box->setEditText(QStringLiteral("猫"));
                findIn<QToolButton>(*window, "searchButton")->click();
                seen.stalled = waitUntil([&] { return service.stalled(); });
                const auto underWay = [&] {
                    return controller.keyword() == QStringLiteral("犬") &&
                           (controller.isLoading() || box->itemText(0) == QStringLiteral("犬"));
                };
                switch (interruption) {
                case Interruption::Close:
                    seen.closeAccepted = window->close();
                    return;
                case Interruption::Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    seen.actedAtOnce = !controller.isLoading();
                    break;
                case Interruption::NewSearch:
                    box->setEditText(QStringLiteral("犬"));
                    QTest::keyClick(box, Qt::Key_Return);
                    seen.actedAtOnce = underWay();
                    break;
                case Interruption::SecondStart: {
                    std::thread second([] {
                        StartRequest request;
                        request.arguments = QStringList{QStringLiteral("犬")};
                        InstanceChannel::send(InstanceMarkerName, request, 5s);
                    });
                    seen.actedAtOnce = waitUntil(underWay);
                    second.join();
                    break;
                }
                }
                if (interruption != Interruption::Escape && service.answersOthers())
                    waitUntil([&] { return !controller.isLoading(); });
                seen.status = findIn<QLabel>(*window, "statusPanel0")->text();
                for (int i = 0; i < box->count(); ++i)
                    seen.history << box->itemText(i);
                seen.closeAccepted = window->close();
            });
            EXPECT_EQ(runApplication(*qApp, testOptions(dir, service.host()),
                                     StartOptions{QString(), &channel}),
                      0);

            EXPECT_TRUE(seen.stalled);
            EXPECT_FALSE(service.stallEnded()) << "the run waited for the server";
            EXPECT_TRUE(seen.closeAccepted);
            EXPECT_EQ(shownMainWindow(), nullptr);
            EXPECT_TRUE(
                readFileBytes(dir.filePath(QStringLiteral("Sorvel.ini"))).contains("S1_C4="));
            EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("log_search.ini")))
                            .startsWith("[HistoryComboBox1]\r\nHistoryCount="));
            EXPECT_TRUE(messages.information.isEmpty())
                << messages.information.join(u'\n').toStdString();
            EXPECT_TRUE(messages.errors.isEmpty());
            if (interruption == Interruption::Close)
                continue;
            EXPECT_TRUE(seen.actedAtOnce);
            if (interruption == Interruption::Escape) {
                EXPECT_EQ(seen.status, QStringLiteral("中止しました"));
            } else if (service.answersOthers()) {
                EXPECT_EQ(seen.history.value(0), QStringLiteral("犬"));
            }
        }
    }
}
