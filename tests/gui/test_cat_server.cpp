// The Setup menu's CAT server against the simulated controller: switched on and off from its checkable
// item with the choice kept in the settings, a client tuning the transceiver through the scheduler, the
// status shared with an open DDS window instead of read twice, and a port already taken.
#include "support/GuiTestEnv.h"

#include "base/ByteOrder.h"
#include "controller/UfrmDDS.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFtdiDriver.h"

#include "link/UUsb.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnix;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A socket listening on a free loopback port (closed by its destructor).
struct Listener {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Listener() {
        sockaddr_in a = loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

// A client of the server.
struct Client {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ~Client() { close(fd); }
    bool connectTo(int port) {
        sockaddr_in a = loopback(port);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void write(const QByteArray& b) { send(fd, b.constData(), static_cast<size_t>(b.size()), MSG_NOSIGNAL); }
    // What has arrived; closed is set when the server closed the connection.
    QByteArray readAll(bool* closed = nullptr) {
        QByteArray out;
        char buf[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            out.append(buf, static_cast<int>(n));
        }
        return out;
    }
};

struct Session {
    explicit Session(bool catOn = false) : env(1) {
        env.useDemoVantorFolder();
        env.ctx().reg().CatServer = catOn;
        env.ctx().reg().CatPort = freeLoopbackPort();
        env.ctx().settings().SaveCatSettings();
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    ~Session() {
        if (frmDDS)
            frmDDS->CloseNow();
        main.reset();
        QCoreApplication::processEvents();
    }
    QAction* item() const { return main->findChild<QAction*>("MI_CatServer"); }
    SimState& sim() { return env.sim()->controller(0).state(); }
    // Sends lines and waits for the number of reply lines, letting the virtual clock move on so
    // that a status can become due.
    QString ask(Client& c, const QByteArray& lines, int replyLines) {
        c.write(lines);
        QByteArray got;
        waitFor([&] {
            env.clock.advance(10);
            got += c.readAll();
            return got.count('\n') >= replyLines;
        });
        return QString::fromLatin1(got);
    }

    GuiTestEnv env;
    std::unique_ptr<TfrmMain> main;
};

} // namespace

class TestCatServer : public QObject {
    Q_OBJECT
private slots:
    void itemSwitchesTheServerAndTheSettingFollows() {
        Session s;
        QAction* item = s.item();
        QVERIFY(item);
        QVERIFY(item->isCheckable());
        QCOMPARE(QString(item->text()).remove('&'),
                 QString("CAT server (rigctld)")); // without the access key's mark
        auto* setup = s.main->findChild<QMenu*>("Menu_Setup");
        QVERIFY(setup && setup->actions().contains(item));
        QVERIFY(!item->isChecked());
        QVERIFY(waitFor([&] { return s.env.ctx().linkUp(); }));

        item->trigger();
        QVERIFY(item->isChecked());
        QCOMPARE(s.env.ctx().settings().GetSetting("CatServer", "Enabled").value_or(""), std::string("1"));
        Client client;
        QVERIFY(client.connectTo(s.env.ctx().reg().CatPort));
        QCOMPARE(s.ask(client, "F 14074000\nf\nM USB 2400\n+m\n", 7),
                 QString("RPRT 0\n14074000\nRPRT 0\nget_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"));
        QCOMPARE(le32(&s.sim().dds[0]), 14074000u);
        QCOMPARE(int(s.sim().dds[4]), 1);

        // Off: the client is closed, the setting is off, nobody listens.
        item->trigger();
        QVERIFY(!item->isChecked());
        bool closed = false;
        QVERIFY(waitFor([&] {
            client.readAll(&closed);
            return closed;
        }));
        QCOMPARE(s.env.ctx().settings().GetSetting("CatServer", "Enabled").value_or(""), std::string("0"));
        Client late;
        QVERIFY(!late.connectTo(s.env.ctx().reg().CatPort));
    }

    void storedSettingStartsTheServerAndTheDdsWindowShareItsPoll() {
        Session s(true); // the stored setting starts it
        QVERIFY(s.item()->isChecked());
        QVERIFY(waitFor([&] { return s.env.ctx().linkUp(); }));
        s.main->RzBitBtn_DDS->click();
        QVERIFY(frmDDS);
        QVERIFY(s.env.ctx().ddsStatus().pollerRunning);

        Client client;
        QVERIFY(client.connectTo(s.env.ctx().reg().CatPort));
        const uint32_t ownReads = s.env.ctx().scheduler().runs(SlotCatReadStatus);
        putLe32(&s.sim().dds[8], 7074000);
        // A client in VFO mode selects the transceiver's VFO with "V".
        QCOMPARE(s.ask(client, "\\set_vfo_opt 1\nV VFOB\nf currVFO\n", 3),
                 QString("RPRT 0\nRPRT 0\n7074000\n"));
        // The window's polls answered: the server read nothing itself.
        QCOMPARE(s.env.ctx().scheduler().runs(SlotCatReadStatus), ownReads);
        QCOMPARE(frmDDS->Control.Status.SelectedVfo, DdsVfoB);

        // Without the window the server reads for itself.
        frmDDS->CloseNow();
        QVERIFY(!s.env.ctx().ddsStatus().pollerRunning);
        QCOMPARE(s.ask(client, "V VFOA f currVFO\n", 2).left(7), QString("RPRT 0\n"));
        QVERIFY(s.env.ctx().scheduler().runs(SlotCatReadStatus) > ownReads);
    }

    // A digital-mode program keeps reconnecting until the rig answers, so it is often there before the
    // program has opened the link: it is answered without the link (and without a box), and the link
    // opens as usual.
    void clientBeforeTheLinkIsOpenIsAnsweredWithoutTouchingIt() {
        Session s(true);
        s.env.ctx().usb().setErrorSink([](const std::string& text) { messages().error(text); });
        s.env.ctx().usb().ErrorReportEnabled = true; // as before the start-up timer
        auto* startup = s.main->findChild<QTimer*>("Timer_Startup");
        QVERIFY(startup);
        startup->stop(); // held back while the client is served: the link stays closed meanwhile
        QVERIFY(s.item()->isChecked());
        Client client;
        QVERIFY(client.connectTo(s.env.ctx().reg().CatPort));
        QCOMPARE(s.ask(client, "f\nF 14074000\nT 1\n\\chk_vfo\n", 4),
                 QString("RPRT -5\nRPRT -6\nRPRT -6\n0\n"));
        QVERIFY(!s.env.ctx().linkUp());
        QCOMPARE(s.env.messages.texts(), std::vector<std::string>{});
        QVERIFY(!s.sim().mox);

        startup->start();
        QVERIFY(waitFor([&] { return s.env.ctx().linkUp(); }));
        QCOMPARE(s.ask(client, "F 14074000\nf\n", 2), QString("RPRT 0\n14074000\n"));
        QCOMPARE(le32(&s.sim().dds[0]), 14074000u);
        QCOMPARE(s.env.messages.texts(), std::vector<std::string>{});
    }

    void portAlreadyTakenIsReportedAndTheItemStaysOff() {
        Listener squatter;
        Session s;
        s.env.ctx().reg().CatPort = squatter.port;
        s.item()->trigger();
        QVERIFY(!s.item()->isChecked());
        QVERIFY(s.env.messages.contains("The CAT server cannot listen on 127.0.0.1 port " +
                                        std::to_string(s.env.ctx().reg().CatPort)));
        QCOMPARE(s.env.ctx().settings().GetSetting("CatServer", "Enabled").value_or(""), std::string("0"));
    }
};

QTEST_MAIN(TestCatServer)
#include "test_cat_server.moc"
