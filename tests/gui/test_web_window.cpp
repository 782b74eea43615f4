// The web window on a local HTTP server: the address box, back and forward, the bar's layout, one
// window for every address, and its place kept on closing.
#include "support/GuiTestEnv.h"

#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "update/UfrmHelp.h"
#include "update/UfrmUpdate.h"
#include "update/UfrmWeb.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QtTest>
#include <algorithm>

using namespace tarnix;

namespace {

// python3 -m http.server on a free port of 127.0.0.1, serving a folder; stopped by its process id.
class HttpServer {
public:
    explicit HttpServer(const QString& root) {
        const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        proc_.setWorkingDirectory(root);
        proc_.start(python, {"-u", "-m", "http.server", "--bind", "127.0.0.1", "0"});
        // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        if (proc_.waitForStarted(5000) && proc_.waitForReadyRead(10000)) {
            const QList<QByteArray> words = proc_.readLine().split(' ');
            const int at = words.indexOf("port");
            if (at >= 0 && at + 1 < words.size())
                port_ = words[at + 1].toInt();
        }
    }
    ~HttpServer() {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    QString url(const QString& page) const { return QString("http://127.0.0.1:%1/%2").arg(port_).arg(page); }
    int port() const { return port_; }

private:
    QProcess proc_;
    int port_ = 0;
};

// The page is in: its address in the view and the URL box, its title read from it.
bool loaded(const QString& url) {
    const QString title = "Page " + QFileInfo(QUrl(url).path()).baseName();
    return frmWeb && frmWeb->WB->url().toString() == url && frmWeb->RzEdit_URL->text() == url &&
           frmWeb->WB->title() == title;
}

} // namespace

class TestWebWindow : public QObject {
    Q_OBJECT
private slots:
    void navigatesAndKeepsItsPlace();
};

void TestWebWindow::navigatesAndKeepsItsPlace() {
    GuiTestEnv env(0);
    const QString site = env.path() + "/site";
    QDir().mkpath(site);
    for (const char* page : {"one", "two"}) {
        QFile f(site + "/" + page + ".html");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            QString("<html><head><title>Page %1</title></head><body>%1</body></html>").arg(page).toUtf8());
    }
    HttpServer http(site);
    QVERIFY(http.port() > 0);
    env.ctx().settings().LoadWebCoordinates(1920, 1080);
    env.ctx().reg().WebLeft = 30;
    env.ctx().reg().WebTop = 20;
    env.ctx().reg().WebWidth = 700;
    env.ctx().reg().WebHeight = 500;
    QVERIFY(env.ctx().settings().SaveWebCoordinates());

    TfrmMain main(env.ctx());
    main.show();
    // ShowWebPage, as the menus call it, opens the web window; help addresses go to the help window.
    main.ShowWebPage(http.url("one.html"));
    QVERIFY(frmWeb);
    TfrmWeb* w = frmWeb;
    QCOMPARE(w->windowTitle(), QString("Kelvox/TARNIX - web browser"));
    QVERIFY(w->isVisible());
    QCOMPARE(w->size(), QSize(700, 500));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(http.url("one.html")), 20000);
    QCOMPARE(w->RzEdit_URL->width(), w->width() - 110);
    QCOMPARE(w->RzBitBtn_URLexec->x(), w->RzEdit_URL->width() + 47);
    QCOMPARE(w->RzBitBtn_Close->x(), w->width() - 59);
    w->resize(820, 480);
    QCOMPARE(w->RzEdit_URL->width(), 820 - 110);
    QCOMPARE(w->RzBitBtn_Close->x(), 820 - 59);

    // The address box and Go; Back and Forward through what was seen.
    w->RzEdit_URL->setText(http.url("two.html"));
    w->RzBitBtn_URLexec->click();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(http.url("two.html")), 20000);
    w->RzBitBtn_Back->click();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(http.url("one.html")), 20000);
    w->RzBitBtn_Forward->click();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(http.url("two.html")), 20000);
    w->RzBitBtn_Forward->click(); // nothing further: ignored
    QTest::qWait(200);
    QCOMPARE(w->WB->url().toString(), http.url("two.html"));

    // Another address reuses the window.
    main.ShowWebPage(http.url("one.html"));
    QCOMPARE(frmWeb, w);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(http.url("one.html")), 20000);
    const QWidgetList tops = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(tops.begin(), tops.end(), [](QWidget* x) { return qobject_cast<TfrmWeb*>(x); }),
             1);

    // Each address puts the window where the settings say; closing keeps its place and size there.
    QCOMPARE(w->size(), QSize(700, 500));
    w->resize(820, 480);
    w->move(44, 55);
    w->close();
    QTRY_VERIFY(frmWeb == nullptr);
    env.ctx().reg().WebWidth = 0;
    env.ctx().settings().LoadWebCoordinates(1920, 1080);
    QCOMPARE(env.ctx().reg().WebWidth, 820);
    QCOMPARE(env.ctx().reg().WebHeight, 480);
    QCOMPARE(env.ctx().reg().WebLeft, 44);
    QCOMPARE(env.ctx().reg().WebTop, 55);

    main.ShowWebPage("qthelp://org.ornwerks.tarnix/doc/web.html");
    QVERIFY(frmWeb == nullptr);
    QVERIFY(frmHelp && frmHelp->isVisible());
    QVERIFY(frmHelp->Viewer->toPlainText().contains("The web browser"));
    frmHelp->close();
}

int main(int argc, char** argv) {
    PrepareWebEngine();
    QApplication app(argc, argv);
    TestWebWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_web_window.moc"
