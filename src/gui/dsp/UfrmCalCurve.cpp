/*
 * A modal dialog that sends the AD603 calibration table of the parameter set to the controller.
 * Prepare reads the table into CurveBytes; the Send button only asks the scheduler for the send
 * slot, and the scheduler later calls SendCalCurve, which sends CurveBytes over USB and reports
 * the result as a message. The global frmCalCurve points at the live dialog in between, so Prepare
 * must have filled CurveBytes before a send.
 */
#include "dsp/UfrmCalCurve.h"

#include "base/Messages.h"
#include "config/UParams.h"
#include "dsp/CalCurve.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tarnix {

TfrmCalCurve* frmCalCurve = nullptr;

TfrmCalCurve::TfrmCalCurve(AppContext& ctx, QWidget* parent)
    : QDialog(parent), RzBitBtn_Load(new QPushButton("Send to Kelvox", this)),
      RzBitBtn_Exit(new QPushButton("&Exit", this)), RzBitBtn_Help(new QPushButton("Help", this)), ctx_(ctx) {
    // Registered here so the scheduler can find this dialog when the send slot comes up.
    frmCalCurve = this;
    setObjectName("frmCalCurve");
    setWindowTitle("Load AD603 calibration the Kelvox");
    setModal(true);
    RzBitBtn_Load->setObjectName("RzBitBtn_Load");
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    BindHelpButton(RzBitBtn_Help, "TfrmCalCurve");

    auto* layout = new QVBoxLayout(this);
    auto text = [&](const char* name, const QString& t) {
        auto* l = new QLabel(t, this);
        l->setObjectName(name);
        l->setWordWrap(true);
        layout->addWidget(l);
    };
    text("RzLabel1",
         "This sends the AD603 calibration curve of Filters/AD603.dat in the Vantor folder to the "
         "internal EEPROM memory of the Kelvox.");
    text("RzLabel2", "The Kelvox uses the curve for its DSP monitor display.");
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(RzBitBtn_Help);
    row->addStretch(1);
    row->addWidget(RzBitBtn_Load);
    row->addWidget(RzBitBtn_Exit);
    layout->addLayout(row);
    setMinimumWidth(400);

    connect(RzBitBtn_Load, &QPushButton::clicked, this, &TfrmCalCurve::RzBitBtn_LoadClick);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmCalCurve::~TfrmCalCurve() {
    // Cleared only if it still points here, so a newer dialog's registration survives this one's
    // deletion.
    if (frmCalCurve == this)
        frmCalCurve = nullptr;
}

void TfrmCalCurve::Prepare() {
    TParams& p = ctx_.params();
    LoadAD603TableAndReport(p);
    std::copy(p.AD603Table.begin(), p.AD603Table.end(), CurveBytes.begin());
}

void TfrmCalCurve::RzBitBtn_LoadClick() {
    // Nothing is sent on the click itself; the send waits for its scheduler slot.
    ctx_.request(SlotSendCalCurve);
}

void TfrmCalCurve::SendCalCurve() {
    if (tarnix::SendCalCurve(ctx_.usb(), CurveBytes))
        messages().info(CalCurveSentText);
    else
        messages().warning(CalCurveFailedText);
}

} // namespace tarnix
