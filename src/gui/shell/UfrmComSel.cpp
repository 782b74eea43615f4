/*
 * Builds the serial-port choice dialog. PortLines lists "none" first, then the system's serial
 * devices sorted by location, then any ExtraPorts entries not already listed. The combo box starts
 * at the stored ComPort setting. Accept writes the chosen text into the settings and saves them
 * before closing; Reject leaves the settings unchanged.
 */
#include "shell/UfrmComSel.h"

#include "shell/UIniData.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace tarnix {

QStringList& TfrmComSel::ExtraPorts() {
    // A function-local static, so every dialog shares one list that lives until exit; callers add
    // ports through the returned reference.
    static QStringList ports;
    return ports;
}

QStringList TfrmComSel::PortLines() {
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    devices.sort();
    QStringList lines{"none"};
    lines << devices;
    for (const QString& p : ExtraPorts())
        if (!lines.contains(p))
            lines << p;
    return lines;
}

TfrmComSel::TfrmComSel(Settings& settings, QWidget* parent)
    : QDialog(parent), RzCB_comsel(new QComboBox(this)), settings_(settings) {
    setObjectName("frmComSel");
    setWindowTitle(" TARNIX  -  select COM port ");
    RzCB_comsel->setObjectName("RzCB_comsel");
    RzCB_comsel->setEditable(false);
    RzCB_comsel->addItems(PortLines());
    // If the stored port is not in the list, findText gives -1, which leaves the combo box with no
    // current item and an empty text.
    RzCB_comsel->setCurrentIndex(RzCB_comsel->findText(QString::fromStdString(settings_.reg().ComPort)));
    RzCB_comsel->setMinimumWidth(220);

    auto* accept = new QPushButton("Accept", this);
    accept->setDefault(true);
    accept->setObjectName("RzBitBtn_Accept");
    auto* reject = new QPushButton("Reject", this);
    reject->setObjectName("RzBitBtn_Reject");
    connect(accept, &QPushButton::clicked, this, &TfrmComSel::AcceptClick);
    connect(reject, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(accept);
    buttons->addWidget(reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RzCB_comsel);
    layout->addLayout(buttons);
}

void TfrmComSel::AcceptClick() {
    settings_.reg().ComPort = RzCB_comsel->currentText().toStdString();
    settings_.SaveMainSettings();
    accept();
}

} // namespace tarnix
