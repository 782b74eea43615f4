#pragma once
// The DSP window's widgets as the tests reach them: by their objectName, as a user's tools would.
#include "dsp/DspGridModel.h"
#include "dsp/DspMonitorPanel.h"
#include "dsp/DspWorkbenchPanels.h"
#include "dsp/UfrmDSP.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtGlobal>

namespace tarnix {

// The child of w named name; a test that asks for one that is not there stops at once.
template <typename T> T* part(const QObject* w, const QString& name) {
    T* p = w->findChild<T*>(name);
    if (!p)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return p;
}

// The left, middle and right grid's name suffix.
inline QString dspGridSuffix(size_t grid) {
    static const char* const suffix[] = {"Left", "Mid", "Right"};
    return suffix[grid];
}

inline QTableView* dspGrid(const QObject* w, size_t grid) {
    return part<QTableView>(w, "dxDBGrid_" + dspGridSuffix(grid));
}

inline DspGridModel* dspModel(const QObject* w, size_t grid) {
    return qobject_cast<DspGridModel*>(dspGrid(w, grid)->model());
}

inline QMenu* dspEditorMenu(const QObject* w, size_t grid) {
    return part<QMenu>(w, "PopupMenu_" + dspGridSuffix(grid));
}

inline QAction* dspSet254(const QObject* w, size_t grid) {
    return part<QAction>(w, "MI_Set254_" + dspGridSuffix(grid));
}

inline QAction* dspSetBackup(const QObject* w, size_t grid) {
    return part<QAction>(w, "MI_SetBackup_" + dspGridSuffix(grid));
}

inline TDspMonitorPanel* dspMonitor(const QObject* w) {
    return part<TDspMonitorPanel>(w, "DspMonitorPanel");
}

} // namespace tarnix
