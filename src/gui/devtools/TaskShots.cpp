#include "devtools/TaskShots.h"

#include "base/Files.h"
#include "controller/EememTransfer.h"
#include "devtools/Tour.h"
#include "devtools/TourStops.h"
#include "shell/AppContext.h"
#include "shell/QtMessages.h"
#include "shell/UIniData.h"
#include "shell/WindowRegistry.h"
#include "update/HelpTopics.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QTreeView>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace tarnix {

namespace {

// The demo runs from a temporary folder; a picture shows the paths as the user's own set-up would
// have them: the demo's folder as the home folder (the Vantor folder ~/Vantor), the folder tree from
// there, the files of a build tree where the package installs them, and the user as "$USER".
class DemoPaths {
public:
    explicit DemoPaths(const AppContext& ctx) {
        root_ = QFileInfo(QDir::cleanPath(QString::fromStdString(ctx.reg().VantorFolder))).path();
        if (!root_.startsWith(QDir::tempPath()))
            root_.clear(); // a real set-up shows its own paths
        packaging_ = QFileInfo(QString::fromStdString(shareFolder())).path() + "/packaging/";
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
            user_ = QString::fromLocal8Bit(pw->pw_name);
    }
    QString shown(QString s) const {
        if (root_.isEmpty())
            return s;
        s.replace(root_, "~");
        s.replace(QDir::tempPath() + "/...", "~/..."); // an elided path
        s.replace(packaging_, "/usr/lib/udev/rules.d/");
        if (!user_.isEmpty())
            s.replace("plugdev " + user_ + "\n", "plugdev \"$USER\"\n"); // whoever takes the pictures
        return s;
    }
    void hideIn(QWidget* w) const {
        if (root_.isEmpty())
            return;
        w->setWindowTitle(shown(w->windowTitle()));
        for (auto* v : w->findChildren<QTreeView*>())
            if (auto* m = qobject_cast<QFileSystemModel*>(v->model()))
                v->setRootIndex(m->index(root_));
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (auto* l = qobject_cast<QLabel*>(c))
                l->setText(shown(l->text()));
            else if (auto* b = qobject_cast<QAbstractButton*>(c))
                b->setText(shown(b->text()));
            else if (auto* g = qobject_cast<QGroupBox*>(c))
                g->setTitle(shown(g->title()));
            else if (auto* e = qobject_cast<QLineEdit*>(c))
                e->setText(shown(e->text()));
            else if (auto* cb = qobject_cast<QComboBox*>(c)) {
                for (int i = 0; i < cb->count(); ++i)
                    cb->setItemText(i, shown(cb->itemText(i)));
            } else if (auto* t = qobject_cast<QTextEdit*>(c)) {
                if (const QString text = t->toPlainText(); shown(text) != text)
                    t->setPlainText(shown(text));
            } else if (auto* p = qobject_cast<QPlainTextEdit*>(c)) {
                if (const QString text = p->toPlainText(); shown(text) != text)
                    p->setPlainText(shown(text));
            } else if (auto* v = qobject_cast<QAbstractItemView*>(c)) {
                if (QAbstractItemModel* m = v->model())
                    for (int r = 0; r < m->rowCount(); ++r)
                        for (int col = 0; col < m->columnCount(); ++col) {
                            const QModelIndex i = m->index(r, col);
                            const QString s = i.data().toString();
                            if (shown(s) != s)
                                m->setData(i, shown(s));
                        }
            }
        }
    }

private:
    QString root_;
    QString packaging_;
    QString user_;
};

// Writes DIR/NAME.png, at most the help page's width (scaled smoothly, its proportions kept), and the
// texts the picture shows as DIR/NAME.txt.
bool writeStepShot(QWidget* w, QPixmap shot, const QString& dir, const QString& name) {
    QDir().mkpath(dir);
    shot.setDevicePixelRatio(1);
    if (shot.width() > HelpPictureWidth)
        shot = shot.scaledToWidth(HelpPictureWidth, Qt::SmoothTransformation);
    QSaveFile png(dir + "/" + name + ".png");
    if (!png.open(QIODevice::WriteOnly) || !shot.save(&png, "PNG") || !png.commit())
        return false;
    QSaveFile f(dir + "/" + name + ".txt");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    {
        QTextStream ts(&f);
        for (const QString& line : visibleTexts(w))
            ts << line << "\n";
    }
    return f.commit();
}

// A window's tour stop, by the class the stop names.
std::optional<TourStop> stopNamed(AppContext& ctx, const QString& windowClass) {
    for (const WindowEntry& e : ctx.windows().entries())
        for (const TourStop& s : TourStopsOf(e))
            if (s.windowClass == windowClass)
                return s;
    return std::nullopt;
}

class TaskShooter {
public:
    TaskShooter(AppContext& ctx, QWidget* mainWindow, const QString& dir)
        : ctx_(ctx), main_(mainWindow), dir_(dir), paths_(ctx) {}

    // The window of the tour's stop, as the tour shows it (what it reads, what it runs).
    void stop(const QString& name, const QString& windowClass) {
        const std::optional<TourStop> s = stopNamed(ctx_, windowClass);
        if (!s) {
            fail(name, "no tour stop " + windowClass);
            return;
        }
        QWidget* w = nullptr;
        {
            AppContext::SchedulerHold hold(ctx_, "Task shot " + windowClass.toStdString());
            if (!hold.ok()) {
                fail(name, "the controller is busy");
                return;
            }
            w = s->open(ctx_);
        }
        if (!w) {
            fail(name, windowClass + " did not open");
            return;
        }
        w->show();
        if (s->run)
            s->run(ctx_, w);
        runFor(700);
        take(name, w);
        CloseTourStop(*s, w);
        QCoreApplication::processEvents();
    }

    // A menu of the main window, open as the step shows it.
    void menu(const QString& name, const char* menuName) {
        auto* m = main_->findChild<QMenu*>(menuName);
        if (!m) {
            fail(name, QString("no menu ") + menuName);
            return;
        }
        m->popup(main_->mapToGlobal(QPoint(40, 40)));
        runFor(300);
        take(name, m);
        m->hide();
        QCoreApplication::processEvents();
    }

    // The main window's status bar.
    void statusBar(const QString& name) {
        auto* mw = qobject_cast<QMainWindow*>(main_);
        if (!mw) {
            fail(name, "no main window");
            return;
        }
        take(name, mw->statusBar());
    }

    // A message as the program shows it, built by the step.
    void message(const QString& name, const std::function<std::optional<Message>()>& make) {
        std::optional<Message> m;
        {
            AppContext::SchedulerHold hold(ctx_, "Task shot " + name.toStdString());
            if (!hold.ok()) {
                fail(name, "the controller is busy");
                return;
            }
            m = make();
        }
        if (!m) {
            fail(name, "no message");
            return;
        }
        std::unique_ptr<QMessageBox> box = messageBoxFor(*m, main_);
        box->show();
        runFor(300);
        take(name, box.get());
        box->close();
    }

    bool ok() const { return ok_; }

private:
    void take(const QString& name, QWidget* w) {
        paths_.hideIn(w);
        QCoreApplication::processEvents();
        if (!writeStepShot(w, w->grab(), dir_, name))
            fail(name, "cannot write the picture");
    }
    void fail(const QString& name, const QString& why) {
        ok_ = false;
        QTextStream(stderr) << "task shot " << name << ": " << why << "\n";
    }

    AppContext& ctx_;
    QWidget* main_;
    QString dir_;
    DemoPaths paths_;
    bool ok_ = true;
};

} // namespace

void RunTaskShots(AppContext& ctx, QWidget* mainWindow, const QString& dir) {
    waitForTheStart(ctx);
    TaskShooter t(ctx, mainWindow, dir);
    // A first start with a new board.
    t.stop("task-first-start-1", "UsbPermissionsDialog");
    t.statusBar("task-first-start-2");
    t.stop("task-first-start-3", "TfrmSelectVantorDir");
    t.stop("task-first-start-4", "TfrmParamFile");
    t.stop("task-first-start-5", "TfrmComSel");
    t.stop("task-first-start-6", "TfrmDDSclock");
    t.stop("task-first-start-7", "TfrmHardware");
    // A digital-mode program on the CAT server.
    t.menu("task-cat-server-1", "Menu_Setup");
    t.stop("task-cat-server-6", "TfrmDDS");
    // Calibrating the SWR meter: the forward channel, the transmitter keyed.
    t.stop("task-swr-calibration-2", "TfrmCal");
    // Backing up: the window, what Save from EEMEM answers, the parameter sets' upload.
    t.stop("task-backup-2", "TfrmEEMEM");
    t.message("task-backup-3", [&ctx]() -> std::optional<Message> {
        const EememSaveOutcome o =
            EememSaveToFile(ctx.usb(), ctx.eemem(), ctx.eememIniPath(), std::time(nullptr));
        if (o.status != EememSaveOutcome::Status::Saved)
            return std::nullopt;
        return Message{MsgIcon::Information, EememSaveMessage(o), MsgButtons::Ok, {}};
    });
    t.stop("task-backup-4", "TfrmDownloadParams");
    // Tuning the AGC: the history and the differences after a few changes, the chart with them
    // marked (it closes the DSP window), then the DSP window as it opens.
    t.stop("task-tune-agc-5", "TDspHistoryPanel");
    t.stop("task-tune-agc-6", "TDspDifferencesPanel");
    t.stop("task-tune-agc-2", "TfrmDspChart");
    t.stop("task-tune-agc-1", "TfrmDSP");
    // Loading the DSP, last: the load changes what the controller holds.
    t.stop("task-load-dsp-1", "TfrmSelectVantorDir");
    t.menu("task-load-dsp-2", "Menu_DspLoaders");
    t.stop("task-load-dsp-3", "TfrmLoadCodeParams");
    t.stop("task-load-dsp-4", "TfrmLoading");
    QCoreApplication::exit(t.ok() ? 0 : 1);
}

} // namespace tarnix
