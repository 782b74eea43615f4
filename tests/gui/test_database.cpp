// The project database browser against a real MariaDB server of our own (share/database/db-server with
// the seed projects): the password, previews and code texts, sorting and grouping with the up and down
// buttons, the URL label, the printout window, hiding and reopening, and a server stopped mid-session.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/Files.h"
#include "database/ProjectQueries.h"
#include "database/UfrmDBRtf.h"
#include "database/UfrmDBpassword.h"
#include "database/UfrmDatabase.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

#include <limits>

using namespace tarnix;

namespace {

QString serverScript() {
    return QString::fromStdString(shareFolder()) + "/database/db-server";
}

int runScript(const QStringList& args, QString* out) {
    QProcess p;
    p.start("bash", QStringList{serverScript()} + args);
    p.waitForFinished(90000);
    if (out)
        *out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    return p.exitCode();
}

// The grid's item of a project's cell, found through the project's row.
QStandardItem* cellOf(TfrmDatabase& w, long long id, int column) {
    if (!w.focusProject(id))
        return nullptr;
    const QModelIndex i = w.dxDBGrid_projects->currentIndex();
    return w.Model->itemFromIndex(i.siblingAtColumn(column));
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void passwordDecidesWhetherTheBrowserOpens();
    void browserOpensFullyOnTheScreen();
    void hostileIdsFindNothingAtTheQueryLayer();
    void previewsCodeTextsAndCellStyles();
    void groupingDisablesUpAndDownAndOnlyHardwareColumnsGroup();
    void upDownSortingAndTheUrlLabel();
    void printoutOfTheFocusedProject();
    void closingHidesAndReopeningReloads();
    void stoppedServerGivesAMessageNotAHang();

public:
    bool serverMissing = false;

private:
    QTemporaryDir serverDir_;
    QString port_;
    std::unique_ptr<GuiTestEnv> env_;
};

void TestDatabase::initTestCase() {
    const int rc = runScript({"start", serverDir_.path()}, &port_);
    if (rc == 3) {
        serverMissing = true;
        QSKIP("mariadbd is not installed (mariadb-server)");
    }
    QCOMPARE(rc, 0);
}

void TestDatabase::cleanupTestCase() {
    runScript({"stop", serverDir_.path()}, nullptr);
}

void TestDatabase::init() {
    env_ = std::make_unique<GuiTestEnv>(0);
    QCOMPARE(int(env_->ctx().settings().SetSetting("Database", "Port", port_.toStdString())),
             int(SetSettingResult::Ok));
}

void TestDatabase::cleanup() {
    delete frmDatabase;
    env_.reset();
}

void TestDatabase::passwordDecidesWhetherTheBrowserOpens() {
    TfrmMain main(env_->ctx());
    QAction* item = main.findChild<QAction*>("MI_ProjectsBrowser");
    QVERIFY(item && item->isEnabled());
    // Tries in one dialog: a refused one is said in the dialog, which stays open with the box emptied;
    // the right one opens the browser.
    const struct {
        const char* typed;
        const char* said; // nullptr: accepted
    } tries[] = {{"TARNX", TfrmDBpassword::WrongPasswordText},
                 {"tarnx ", TfrmDBpassword::WrongPasswordText},
                 {"", TfrmDBpassword::EmptyPasswordText},
                 {BrowserPassword, nullptr}};
    int refusedAndOpen = 0;
    {
        ModalDriver driver([&](QWidget* w) {
            auto* d = qobject_cast<TfrmDBpassword*>(w);
            if (!d)
                return;
            QCOMPARE(d->RzEdit_password->echoMode(), QLineEdit::Password);
            QVERIFY(!d->RzLabel_wrong->isVisible());
            for (const auto& t : tries) {
                d->RzEdit_password->setText(t.typed);
                d->RzBitBtn_continue->click();
                if (!t.said)
                    break;
                if (d->isVisible() && d->RzLabel_wrong->isVisible() && d->RzLabel_wrong->text() == t.said &&
                    d->RzEdit_password->text().isEmpty())
                    ++refusedAndOpen;
            }
        });
        item->trigger();
    }
    QCOMPARE(refusedAndOpen, 3);
    QVERIFY(frmDatabase && frmDatabase->isVisible());
    QVERIFY(env_->messages.shown().empty()); // said in the dialog, not in message boxes
    QCOMPARE(frmDatabase->Projects.size(), size_t(12));
    QCOMPARE(frmDatabase->windowTitle(), QString("TARNIX  -  Project database browser"));
    // Exit gives up, after a wrong try and even with the right password typed.
    delete frmDatabase;
    for (const char* typed : {"wrong", BrowserPassword}) {
        ModalDriver exit([typed](QWidget* w) {
            if (auto* d = qobject_cast<TfrmDBpassword*>(w)) {
                d->RzEdit_password->setText("wrong");
                d->RzBitBtn_continue->click();
                d->RzEdit_password->setText(typed);
                d->RzBitBtn_exit->click();
            }
        });
        item->trigger();
        QVERIFY2(frmDatabase == nullptr, typed);
    }
}

// The browser opens whole on the screen (here the offscreen platform's, smaller than the browser's
// own size), and comes back onto it when it was left off it.
void TestDatabase::browserOpensFullyOnTheScreen() {
    TfrmMain main(env_->ctx());
    main.show();
    QAction* item = main.findChild<QAction*>("MI_ProjectsBrowser");
    ModalDriver driver([](QWidget* w) {
        if (auto* d = qobject_cast<TfrmDBpassword*>(w)) {
            d->RzEdit_password->setText(BrowserPassword);
            d->RzBitBtn_continue->click();
        }
    });
    const QRect available = main.screen()->availableGeometry();
    QVERIFY(available.height() < TfrmDatabase::PreferredSize.height() + 48 ||
            available.width() < TfrmDatabase::PreferredSize.width() + 16);
    for (int opening = 0; opening < 2; ++opening) {
        item->trigger();
        QVERIFY(waitFor([] { return frmDatabase && frmDatabase->isVisible(); }));
        const QRect framed(frmDatabase->pos(), frmDatabase->size() + QSize(16, 48));
        QVERIFY2(available.contains(framed), qPrintable(QString("%1,%2 %3x%4")
                                                            .arg(framed.x())
                                                            .arg(framed.y())
                                                            .arg(framed.width())
                                                            .arg(framed.height())));
        frmDatabase->close();
        frmDatabase->move(available.right() + 100, available.bottom() + 100);
    }
}

// An id from a user reaches the query layer as text: whatever it holds, only a whole number is an id,
// so a hostile one finds no project, and the server's data stay as they were.
void TestDatabase::hostileIdsFindNothingAtTheQueryLayer() {
    ProjectDatabase db(env_->ctx().reg().Database, "tarnix-test-hostile");
    std::string error;
    QVERIFY2(db.open(&error), error.c_str());
    for (const char* id :
         {"1 OR 1=1", "1' OR '1'='1", "5; DROP TABLE projects", "5 UNION SELECT * FROM users", "-1", "0x05",
          " 5", "5 ", "5--", "", "99999999999999999999"}) {
        const auto found = db.LoadProject(std::string_view(id), &error);
        QVERIFY2(found.has_value(), id);
        QVERIFY2(!found->has_value(), id);
    }
    for (long long id :
         {0LL, -1LL, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()}) {
        const auto found = db.LoadProject(id, &error);
        QVERIFY(found && !found->has_value());
    }
    const auto five = db.LoadProject(std::string_view("5"), &error);
    QVERIFY(five && *five);
    QCOMPARE(QString::fromStdString((*five)->title), QString("Paths and {braces}"));
    QCOMPARE(db.LoadProjects(&error).value_or(std::vector<ProjectRecord>{}).size(), size_t(12));
}

void TestDatabase::previewsCodeTextsAndCellStyles() {
    TfrmDatabase w(env_->ctx());
    w.OpenProjectBrowser();
    QVERIFY(env_->messages.shown().empty());
    QCOMPARE(w.previewOf(2), QString("")); // nothing to preview
    QCOMPARE(w.previewOf(4), QString("  COMMENTS:\n\rWaiting for the band filter board.\r\nMixer works."));
    QCOMPARE(w.previewOf(11), QString("  COMMENTS:\n\rOnly a comment."));
    QCOMPARE(w.previewOf(3), QString("  DESCRIPTION:\n\ra\r\nb"));
    QCOMPARE(w.previewOf(1), QString("  DESCRIPTION:\n\rCompact 40 m rig for hill walks.\r\nRuns from a 3S "
                                     "battery pack.\n\r  COMMENTS:\n\rSecond build planned with the colour "
                                     "display."));
    QCOMPARE(cellOf(w, 7, TfrmDatabase::ColEncoders8)->text(), QString("not installed"));
    QCOMPARE(cellOf(w, 7, TfrmDatabase::ColDisplay)->text(), QString("other"));
    QCOMPARE(cellOf(w, 5, TfrmDatabase::ColController)->text(), QString("  --  "));
    QCOMPARE(cellOf(w, 10, TfrmDatabase::ColBpf)->text(), QString("?"));
    QCOMPARE(cellOf(w, 5, TfrmDatabase::ColTitle)->text(), QString("Paths and {braces}"));
    QStandardItem* user = cellOf(w, 5, TfrmDatabase::ColUsername);
    QVERIFY(user->font().bold());
    QCOMPARE(user->foreground().color(), QColor(128, 0, 0));
    QCOMPARE(cellOf(w, 5, TfrmDatabase::ColTitle)->foreground().color(), QColor(Qt::blue));
    QCOMPARE(w.dxDBGrid_projects->palette().color(QPalette::Highlight), QColor(240, 236, 224));
    // The focused row's preview takes the focused colours; it gives them back when the focus moves.
    QVERIFY(w.focusProject(1));
    QStandardItem* preview1 = w.Model->itemFromIndex(w.dxDBGrid_projects->currentIndex())->child(0);
    QCOMPARE(preview1->background().color(), QColor(240, 236, 224));
    QCOMPARE(preview1->foreground().color(), QColor(Qt::darkBlue));
    QVERIFY(w.focusProject(3));
    QCOMPARE(preview1->background().color(), QColor(Qt::white));
    QCOMPARE(preview1->foreground().color(), QColor(Qt::black));
    for (int c :
         {int(TfrmDatabase::ColId), int(TfrmDatabase::ColDescription), int(TfrmDatabase::ColComments)})
        QVERIFY(w.dxDBGrid_projects->isColumnHidden(c));
}

void TestDatabase::groupingDisablesUpAndDownAndOnlyHardwareColumnsGroup() {
    TfrmDatabase w(env_->ctx());
    w.OpenProjectBrowser();
    QVERIFY(w.RzBitBtn_Up->isEnabled() && w.RzBitBtn_down->isEnabled());
    QVERIFY(w.GroupBy(TfrmDatabase::ColDisplay));
    QVERIFY(!w.RzBitBtn_Up->isEnabled() && !w.RzBitBtn_down->isEnabled());
    // One group per display value of the seed (0..7 and 12), each holding its projects.
    QCOMPARE(w.Model->rowCount(), 9);
    int projects = 0;
    for (int r = 0; r < w.Model->rowCount(); ++r)
        projects += w.Model->item(r)->rowCount();
    QCOMPARE(projects, 12);
    QVERIFY(w.Model->item(0)->text().startsWith("display :   --  "));
    // The buttons do nothing while grouped.
    QVERIFY(w.focusProject(3));
    w.RzBitBtn_downClick();
    QCOMPARE(w.focusedProject()->id, 3LL);
    QVERIFY(w.GroupBy(-1));
    QVERIFY(w.RzBitBtn_Up->isEnabled() && w.RzBitBtn_down->isEnabled());
    QCOMPARE(w.Model->rowCount(), 12);
    QCOMPARE(w.focusedProject()->id, 3LL); // the focus stays on its project
    for (int c : {int(TfrmDatabase::ColTitle), int(TfrmDatabase::ColUsername),
                  int(TfrmDatabase::ColStartdate), int(TfrmDatabase::ColUrl)}) {
        QVERIFY(!w.GroupBy(c));
        QCOMPARE(w.groupColumn(), -1);
    }
    QVERIFY(w.GroupPanel->findText("title") < 0 && w.GroupPanel->findText("encoders8") > 0);
}

void TestDatabase::upDownSortingAndTheUrlLabel() {
    TfrmDatabase w(env_->ctx());
    w.OpenProjectBrowser();
    w.SortBy(TfrmDatabase::ColId, Qt::AscendingOrder);
    QVERIFY(w.focusProject(1));
    QVERIFY(w.RzURLLabel_url->text().contains("https://example.org/ashby/portable40"));
    w.RzBitBtn_downClick();
    QCOMPARE(w.focusedProject()->id, 2LL);
    QCOMPARE(w.RzURLLabel_url->text(), QString()); // project 2 has no URL
    w.RzBitBtn_UpClick();
    w.RzBitBtn_UpClick(); // already at the top
    QCOMPARE(w.focusedProject()->id, 1LL);
    // Sorting by a coded column orders by the code; clicking the header again reverses it.
    w.SortBy(TfrmDatabase::ColEncoders8, Qt::AscendingOrder);
    w.dxDBGrid_projects->setCurrentIndex(w.Model->index(0, 0));
    QCOMPARE(w.focusedProject()->encoders8, 0);
    w.dxDBGrid_projects->header()->sectionClicked(TfrmDatabase::ColEncoders8);
    w.dxDBGrid_projects->setCurrentIndex(w.Model->index(0, 0));
    QCOMPARE(w.focusedProject()->id, 10LL); // encoders8 11, beyond the table
    w.SortBy(TfrmDatabase::ColCallsign, Qt::AscendingOrder);
    w.dxDBGrid_projects->setCurrentIndex(w.Model->index(0, 0));
    QCOMPARE(QString::fromStdString(w.focusedProject()->callsign), QString("ZX1MAR"));
}

void TestDatabase::printoutOfTheFocusedProject() {
    TfrmDatabase w(env_->ctx());
    w.OpenProjectBrowser();
    QVERIFY(w.focusProject(5));
    QString caption, text;
    {
        ModalDriver driver([&](QWidget* m) {
            if (auto* r = qobject_cast<TfrmDBRtf*>(m)) {
                caption = r->windowTitle();
                text = r->Editor->toPlainText();
                r->close();
            }
        });
        w.RzBitBtn_printSelected->click();
    }
    QCOMPARE(caption, QString(" TARNIX - Database record printing: [ Untitled ]"));
    // The printout opens at its top, however little of it the window shows.
    bool atTop = false;
    QString name;
    QVERIFY(w.focusProject(6));
    ModalDriver small([&](QWidget* m) {
        if (auto* r = qobject_cast<TfrmDBRtf*>(m)) {
            r->resize(420, 240);
            QCoreApplication::processEvents();
            QScrollBar* bar = r->Editor->verticalScrollBar();
            atTop = bar->maximum() > 0 && bar->value() == bar->minimum() &&
                    r->Editor->textCursor().position() == 0;
            name = r->Editor->toPlainText();
            r->close();
        }
    });
    w.RzBitBtn_printSelected->click();
    QVERIFY(atTop);
    // A builder's name outside code page 1252 prints as it is.
    QVERIFY2(name.contains(QString::fromUtf8("Name:  \xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k")), qPrintable(name));
    QVERIFY2(text.contains("Project title:  Paths and {braces}"), qPrintable(text));
    QVERIFY2(text.contains("Config kept in C:\\radio\\{tarnix} and {another}\\par not a paragraph."),
             qPrintable(text));
    QVERIFY2(text.contains("Encoders8:  5 encoders"), qPrintable(text));
    QVERIFY(env_->messages.shown().empty());
}

void TestDatabase::closingHidesAndReopeningReloads() {
    TfrmMain main(env_->ctx());
    QAction* item = main.findChild<QAction*>("MI_ProjectsBrowser");
    ModalDriver driver([](QWidget* w) {
        if (auto* d = qobject_cast<TfrmDBpassword*>(w)) {
            d->RzEdit_password->setText(BrowserPassword);
            d->RzBitBtn_continue->click();
        }
    });
    item->trigger();
    QVERIFY(waitFor([] { return frmDatabase && frmDatabase->isVisible(); }));
    TfrmDatabase* first = frmDatabase;
    QVERIFY(first->Comments);
    first->RzBitBtn_clode->click();
    QVERIFY(!first->isVisible());
    QVERIFY(!first->Comments); // the cache goes with the closing
    QCOMPARE(frmDatabase, first);
    item->trigger();
    QVERIFY(waitFor([first] { return first->isVisible(); }));
    QCOMPARE(frmDatabase, first);
    QVERIFY(first->Comments);
    QCOMPARE(first->previewOf(4).isEmpty(), false);
}

void TestDatabase::stoppedServerGivesAMessageNotAHang() {
    TfrmDatabase w(env_->ctx());
    w.OpenProjectBrowser();
    QCOMPARE(w.Projects.size(), size_t(12));
    QCOMPARE(runScript({"stop", serverDir_.path()}, nullptr), 0);
    QElapsedTimer t;
    t.start();
    w.OpenProjectBrowser();
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!env_->messages.shown().empty());
    // The browser shows what it has; the password never appears in a message.
    QCOMPARE(w.Projects.size(), size_t(12));
    for (const std::string& m : env_->messages.texts())
        QVERIFY(m.find(DatabaseSettings().Password) == std::string::npos);
    // Printing now reports the failure too, without a window full of nothing.
    env_->messages.clear();
    QVERIFY(w.focusProject(1));
    ModalDriver driver([](QWidget* m) {
        if (auto* r = qobject_cast<TfrmDBRtf*>(m))
            r->close();
    });
    w.RzBitBtn_printSelectedClick();
    QVERIFY(!env_->messages.shown().empty());
}

// As QTEST_MAIN, but a run without its server reports itself skipped to CTest (failed under CI).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDatabase test;
    const int rc = QTest::qExec(&test, argc, argv);
    return test.serverMissing ? missingServerExitCode("mariadbd (mariadb-server)") : rc;
}

#include "test_database.moc"
