// Transmit safety in the windows: each way the windows key the transmitter against each way the
// windows lose control of it (the main window closed, File > Exit, the CAT server switched off), with
// the link trace as the judge: a "$$$CTL_R" follows the last "$$$CTL_T" as the exit happens, before
// the link closes. The cells come from two tables, so a new source or exit joins by itself. The same
// matrix without windows is tests/core/test_tx_matrix.cpp; signals to the program are in
// tests/integration/test_tx_safety.sh.
#include "support/BorrowedDriver.h"
#include "support/GuiTestEnv.h"

#include "controller/UfrmDDS.h"
#include "link/LinkGuard.h"
#include "link/LinkTrace.h"
#include "link/UUsb.h"
#include "shell/Transmitter.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <arpa/inet.h>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnix;

namespace {

// The MOX commands of the trace in order: 'T' for "$$$CTL_T", 'R' for "$$$CTL_R".
QString moxOrders(const QString& path) {
    QString out;
    std::ifstream in(path.toStdString());
    std::string line;
    // "$$$CTL_" as the trace writes it, then the T or R.
    const std::string ctl = "24 24 24 43 54 4C 5F ";
    while (std::getline(in, line)) {
        const size_t at = line.find(" write ");
        const size_t c = line.find(ctl);
        if (at == std::string::npos || c == std::string::npos)
            continue;
        const std::string next = line.substr(c + ctl.size(), 2);
        out += next == "54" ? 'T' : next == "52" ? 'R' : '?';
    }
    return out;
}

struct Session {
    Session() : env(1) {
        env.useDemoVantorFolder();
        env.ctx().reg().CatServer = true;
        env.ctx().reg().CatPort = freeLoopbackPort();
        env.ctx().settings().SaveCatSettings();
        tracePath = env.path() + "/link.trace";
        trace = std::make_unique<TracingFtdiDriver>(std::make_unique<BorrowedDriver>(*env.sim()),
                                                    tracePath.toStdString());
        env.ctx().usb().setDriver(trace.get());
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    ~Session() {
        if (frmDDS)
            frmDDS->CloseNow();
        main.reset();
        QCoreApplication::processEvents();
        env.ctx().usb().setDriver(env.sim());
    }
    bool transmitting() { return env.sim()->controller(0).state().mox; }
    QAction* catItem() const { return main->findChild<QAction*>("MI_CatServer"); }

    GuiTestEnv env;
    QString tracePath;
    std::unique_ptr<TracingFtdiDriver> trace;
    std::unique_ptr<TfrmMain> main;
    int client = -1;
};

struct Source {
    const char* name;
    TxSource who;
    std::function<bool(Session&)> key;
};

struct Exit {
    const char* name;
    std::function<void(Session&)> lose;
    bool catOnly; // the CAT server's own exits take only what CAT keyed
};

std::vector<Source> sources() {
    return {
        {"MOX button", TxSource::Mox,
         [](Session& s) {
             s.main->RzBitBtn_DDS->click();
             // The window's controls come on with its first status.
             if (!frmDDS || !waitFor([] { return frmDDS && frmDDS->Control.Status.VfoA.Freq != 0; }))
                 return false;
             frmDDS->RzBitBtn_MOX->click();
             return waitFor([&] { return s.transmitting(); });
         }},
        {"CAT client's T 1", TxSource::Cat,
         [](Session& s) {
             s.client = socket(AF_INET, SOCK_STREAM, 0);
             sockaddr_in a{};
             a.sin_family = AF_INET;
             a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             a.sin_port = htons(static_cast<uint16_t>(s.env.ctx().reg().CatPort));
             if (::connect(s.client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                 return false;
             send(s.client, "T 1\n", 4, MSG_NOSIGNAL);
             return waitFor([&] {
                 s.env.clock.advance(10);
                 return s.transmitting();
             });
         }},
        {"tour shot", TxSource::Tour,
         [](Session& s) {
             s.env.ctx().toggleMox(TxSource::Tour);
             return waitFor([&] { return s.transmitting(); });
         }},
    };
}

std::vector<Exit> exits() {
    return {
        {"main window closed", [](Session& s) { s.main->close(); }, false},
        {"File > Exit", [](Session& s) { s.main->action("MI_Exit")->trigger(); }, false},
        {"CAT server switched off", [](Session& s) { s.catItem()->trigger(); }, true},
    };
}

} // namespace

class TestTxSafety : public QObject {
    Q_OBJECT
private slots:
    void init() { transmitter().reset(); }
    void cleanup() { transmitter().reset(); }

    void matrix_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("exit");
        for (size_t i = 0; i < sources().size(); ++i)
            for (size_t j = 0; j < exits().size(); ++j)
                QTest::newRow(qPrintable(QString("%1 x %2").arg(sources()[i].name, exits()[j].name)))
                    << int(i) << int(j);
    }

    void matrix() {
        QFETCH(int, source);
        QFETCH(int, exit);
        const Source src = sources()[size_t(source)];
        const Exit ex = exits()[size_t(exit)];
        Session s;
        QVERIFY(s.catItem()->isChecked());
        QVERIFY(waitFor([&] { return s.env.ctx().linkUp() && !s.env.ctx().needVersion; }));
        QVERIFY2(src.key(s), "the source did not key the transmitter");
        QCOMPARE(transmitter().keyedBy(), std::optional<TxSource>(src.who));
        QVERIFY(moxOrders(s.tracePath).endsWith('T'));

        ex.lose(s);
        QCoreApplication::processEvents();
        const QString orders = moxOrders(s.tracePath);
        if (!ex.catOnly || src.who == TxSource::Cat) {
            // Released as control goes, while the link is still open.
            QVERIFY2(orders.endsWith('R'), qPrintable("MOX orders: " + orders));
            QVERIFY(!s.transmitting());
            QVERIFY(!transmitter().mayBeKeyed());
        } else {
            QVERIFY2(orders.endsWith('T'), qPrintable("released by an exit not its own: " + orders));
            QVERIFY(s.transmitting());
        }
        if (s.client >= 0)
            ::close(s.client);
    }

    // The window closed while an exchange holds the link: the release does not begin inside it, and
    // goes out right after it, ahead of everything else waiting.
    void releaseAskedWhileTheLinkIsBusyGoesRightAfterTheExchange() {
        Session s;
        QVERIFY(waitFor([&] { return s.env.ctx().linkUp() && !s.env.ctx().needVersion; }));
        s.env.ctx().toggleMox(TxSource::Mox);
        QVERIFY(waitFor([&] { return s.transmitting(); }));
        {
            AppContext::SchedulerHold hold(s.env.ctx(), "SomeExchange");
            QVERIFY(hold.ok());
            QVERIFY(!s.env.ctx().releaseTransmitter("test"));
            QVERIFY(s.transmitting());
        }
        QVERIFY(waitFor([&] { return !s.transmitting(); }));
        QVERIFY(!transmitter().mayBeKeyed());
        QVERIFY(moxOrders(s.tracePath).endsWith('R'));
        QCOMPARE(linkGuard().misuses(), 0);
    }
};

QTEST_MAIN(TestTxSafety)
#include "test_tx_safety.moc"
