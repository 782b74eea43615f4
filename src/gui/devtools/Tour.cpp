#include "devtools/Tour.h"

#include "devtools/TourStops.h"

#include "shell/AppContext.h"
#include "shell/UIniData.h"
#include "shell/VantorSerialPort.h"
#include "shell/WindowRegistry.h"
#include "sim/PtyDsp.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tarnix {

static void addText(QStringList& out, const QString& t) {
    QString s = t.trimmed();
    if (!s.isEmpty())
        out << s;
}

static void collect(QWidget* w, QStringList& out) {
    if (!w->isVisibleTo(w->window()) && w != w->window())
        return;
    if (auto* l = qobject_cast<QLabel*>(w))
        addText(out, l->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        addText(out, b->text());
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        addText(out, g->title());
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        addText(out, e->text());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        addText(out, c->currentText());
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        addText(out, s->text());
    else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (QAbstractItemModel* m = v->model()) {
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    addText(out, m->index(r, c).data().toString());
        }
    }
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow())
            collect(cw, out);
}

QStringList visibleTexts(QWidget* w) {
    QStringList out;
    addText(out, w->windowTitle());
    collect(w, out);
    return out;
}

bool writeTourShot(QWidget* w, const QString& dir, const QString& name) {
    QDir().mkpath(dir);
    QPixmap shot = w->grab();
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

namespace {

// An MDI child is meant to fill a screen; its picture shows it so. On a real display (not offscreen)
// the screen the program has is the limit, as it is for its user.
class RoomForChild {
public:
    explicit RoomForChild(QWidget* main) : main_(main), size_(main->size()) {
        QSize room(std::max(main_->width(), 1280), std::max(main_->height(), 960));
        if (QGuiApplication::platformName() != "offscreen" && main_->screen())
            room = room.boundedTo(main_->screen()->availableGeometry().size());
        main_->resize(room);
    }
    ~RoomForChild() { main_->resize(size_); }

private:
    QWidget* main_;
    QSize size_;
};

// The serial route needs a DSP on the line: a simulated one on a pseudo-terminal, named as the port.
class SimulatedSerialDsp {
public:
    explicit SimulatedSerialDsp(AppContext& ctx)
        : ctx_(ctx), route_(ctx.route), comPort_(ctx.reg().ComPort), portWasOpen_(ctx.serialPort().isOpen()) {
        if (!dsp_.ok())
            return;
        dsp_.start();
        dsp_.streamTelemetry(100);
        ctx_.reg().ComPort = dsp_.devicePath();
        ctx_.route = DspRoute::Serial;
    }
    ~SimulatedSerialDsp() {
        ctx_.route = route_;
        ctx_.reg().ComPort = comPort_;
        if (portWasOpen_)
            ctx_.openComPort();
        else
            ctx_.serialPort().close();
        dsp_.stop();
    }
    bool ok() const { return dsp_.ok(); }

private:
    AppContext& ctx_;
    DspRoute route_;
    std::string comPort_;
    bool portWasOpen_;
    PtyDsp dsp_;
};

bool visit(AppContext& ctx, const TourStop& stop, const QString& name, const QString& dir) {
    QWidget* w = nullptr;
    {
        // What a stop reads from the controller to fill its window is one transaction of its own.
        AppContext::SchedulerHold hold(ctx, "Tour " + stop.windowClass.toStdString());
        if (!hold.ok())
            return false;
        w = stop.open(ctx);
    }
    if (!w)
        return true;
    w->show();
    if (stop.run)
        stop.run(ctx, w);
    runFor(1000);
    const bool ok = writeTourShot(w, dir, name);
    // A reader of the accessibility tree (the screen-reader test) walks each window while it stays.
    if (const int hold = qEnvironmentVariableIntValue("TARNIX_TOUR_HOLD_MS"); hold > 0)
        runFor(hold);
    CloseTourStop(stop, w);
    QCoreApplication::processEvents();
    return ok;
}

} // namespace

void RunTour(AppContext& ctx, QWidget* mainWindow, const QString& dir) {
    waitForTheStart(ctx);
    bool ok = writeTourShot(mainWindow, dir, "TfrmMain");
    // The MDI children first, while the controller still holds what it started with (a loader's stop
    // changes it), then the dialogs in the registry's order. A class's stops are taken at its first
    // entry.
    QSet<QString> toured;
    auto stopsOf = [&toured](const WindowEntry& e) {
        if (toured.contains(e.windowClass))
            return e.tour;
        toured.insert(e.windowClass);
        return TourStopsOf(e);
    };
    for (const WindowEntry& e : ctx.windows().entries()) {
        if (e.kind != WindowKind::MdiChild)
            continue;
        for (const TourStop& stop : stopsOf(e)) {
            RoomForChild room(mainWindow);
            ok = visit(ctx, stop, stop.windowClass, dir) && ok;
            if (stop.windowClass == "TfrmDSP") {
                SimulatedSerialDsp dsp(ctx);
                if (dsp.ok())
                    ok = visit(ctx, stop, "TfrmDSP_serial", dir) && ok;
            }
        }
    }
    for (const WindowEntry& e : ctx.windows().entries())
        if (e.kind != WindowKind::MdiChild)
            for (const TourStop& stop : stopsOf(e))
                ok = visit(ctx, stop, stop.windowClass, dir) && ok;
    QCoreApplication::exit(ok ? 0 : 1);
}

} // namespace tarnix
