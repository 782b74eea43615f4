/*
 * Shows and drives the controller's port pins for diagnosis. The constructor builds one group of
 * check boxes per port, only for the pins in portPinMask. BoxesToBytes and setBoxes convert
 * between the boxes and a PortImage. Write and Read request slots 45 and 46, whose WritePorts and
 * ReadPorts exchange that image with the controller. A user click on a box, or a mouse release on
 * the group at index 9, also requests a write. Updating is cleared while code sets the boxes, so
 * queued clicks handled then write nothing.
 */
#include "diagnostics/UfrmPortDiagnostic.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "link/CommandCatalogue.h"
#include "shell/AppContext.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnix {

TfrmPortDiagnostic* frmPortDiagnostic = nullptr;

TfrmPortDiagnostic::TfrmPortDiagnostic(AppContext& ctx, QWidget* parent)
    : QDialog(parent), RzLabel_RW(new QLabel(PortStatusIdle, this)),
      RzBitBtn_Send(new QPushButton("Write", this)), RzBitBtn_Read(new QPushButton("Read", this)),
      RzBitBtn_Clear(new QPushButton("Clear all", this)), RzBitBtn_Set(new QPushButton("Set all", this)),
      RzBitBtn_Exit(new QPushButton("Exit", this)), ctx_(ctx) {
    frmPortDiagnostic = this;
    setObjectName("frmPortDiagnostic");
    setWindowTitle(PortDiagCaption);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    for (const char* note : {PortWriteNote, PortReadNote, PortUsbNote, PortResistorNote}) {
        auto* l = new QLabel(note, this);
        l->setWordWrap(true);
        layout->addWidget(l);
    }

    auto* ports = new QGridLayout;
    for (int p = 0; p < PortCount; ++p) {
        const char letter = PortLetters[static_cast<size_t>(p)];
        auto* g = new QGroupBox(QString("PORT %1").arg(letter), this);
        g->setObjectName(QString("RzGroupBox_Port%1").arg(letter));
        Groups[static_cast<size_t>(p)] = g;
        auto* grid = new QGridLayout(g);
        grid->setHorizontalSpacing(4);
        // Every port's bits stand in the same columns, whether or not the port has a box for them.
        for (int column = 0; column < 8; ++column)
            grid->setColumnMinimumWidth(column, 18);
        const uint8_t mask = portPinMask(p);
        // Bit 7 sits in column 0 and bit 0 in column 7. A bit outside the mask gets no box, and
        // its Pins entry stays nullptr.
        for (int bit = 7; bit >= 0; --bit) {
            const int column = 7 - bit;
            if (!(mask & (1u << bit)))
                continue;
            auto* label = new QLabel(QString::number(bit), g);
            label->setAlignment(Qt::AlignCenter);
            grid->addWidget(label, 0, column);
            auto* box = new QCheckBox(g);
            box->setObjectName(QString("%1%2").arg(letter).arg(bit));
            grid->addWidget(box, 1, column, Qt::AlignCenter);
            Pins[static_cast<size_t>(p)][static_cast<size_t>(bit)] = box;
            connect(box, &QCheckBox::clicked, this, &TfrmPortDiagnostic::pinClicked);
        }
        if (letter == 'D') {
            auto* usb = new QLabel(PortDUsbText, g);
            usb->setAlignment(Qt::AlignCenter);
            // The USB text spans both rows over columns 1 to 5.
            grid->addWidget(usb, 0, 1, 2, 5);
        }
        if (letter == 'K')
            g->installEventFilter(this);
        // Four groups per row: port index 5 goes to row 1, column 1.
        ports->addWidget(g, p / 4, p % 4);
    }
    layout->addLayout(ports);

    RzLabel_RW->setObjectName("RzLabel_RW");
    QFont f = RzLabel_RW->font();
    f.setBold(true);
    RzLabel_RW->setFont(f);
    RzBitBtn_Send->setObjectName("RzBitBtn_Send");
    RzBitBtn_Read->setObjectName("RzBitBtn_Read");
    RzBitBtn_Clear->setObjectName("RzBitBtn_Clear");
    RzBitBtn_Set->setObjectName("RzBitBtn_Set");
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    auto* row = new QHBoxLayout;
    row->addWidget(RzLabel_RW);
    row->addStretch(1);
    // No button is auto-default, so Enter in the dialog presses none of them.
    for (QPushButton* b : {RzBitBtn_Clear, RzBitBtn_Set, RzBitBtn_Read, RzBitBtn_Send, RzBitBtn_Exit}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);

    connect(RzBitBtn_Send, &QPushButton::clicked, this, &TfrmPortDiagnostic::RzBitBtn_SendClick);
    connect(RzBitBtn_Read, &QPushButton::clicked, this, &TfrmPortDiagnostic::RzBitBtn_ReadClick);
    connect(RzBitBtn_Clear, &QPushButton::clicked, this, &TfrmPortDiagnostic::RzBitBtn_ClearClick);
    connect(RzBitBtn_Set, &QPushButton::clicked, this, &TfrmPortDiagnostic::RzBitBtn_SetClick);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmPortDiagnostic::~TfrmPortDiagnostic() {
    if (frmPortDiagnostic == this)
        frmPortDiagnostic = nullptr;
}

void TfrmPortDiagnostic::RzBitBtn_SendClick() {
    ctx_.request(SlotWritePorts);
}

void TfrmPortDiagnostic::RzBitBtn_ReadClick() {
    ctx_.request(SlotReadPorts);
}

// Clear and Set change only the boxes; nothing reaches the controller until Write.
void TfrmPortDiagnostic::RzBitBtn_ClearClick() {
    ShowBytes(PortImage{});
}

void TfrmPortDiagnostic::RzBitBtn_SetClick() {
    PortImage all;
    all.fill(0xFF);
    ShowBytes(all);
}

// clicked comes only from user input, not from setChecked. Even then, nothing is written while
// Updating is false.
void TfrmPortDiagnostic::pinClicked() {
    if (Updating)
        ctx_.request(SlotWritePorts);
}

bool TfrmPortDiagnostic::eventFilter(QObject* watched, QEvent* event) {
    // The event always goes on to the base filter afterwards.
    if (event->type() == QEvent::MouseButtonRelease && watched == Groups[9])
        ctx_.request(SlotWritePorts);
    return QDialog::eventFilter(watched, event);
}

// A bit is set only for a box that exists and is checked: with boxes 0 and 3 checked, the byte is
// 0x09.
PortImage TfrmPortDiagnostic::BoxesToBytes() const {
    PortImage out{};
    for (size_t p = 0; p < out.size(); ++p)
        for (size_t bit = 0; bit < 8; ++bit)
            if (Pins[p][bit] && Pins[p][bit]->isChecked())
                out[p] = static_cast<uint8_t>(out[p] | (1u << bit));
    return out;
}

void TfrmPortDiagnostic::setBoxes(const PortImage& ports) {
    for (size_t p = 0; p < ports.size(); ++p)
        for (size_t bit = 0; bit < 8; ++bit)
            if (QCheckBox* box = Pins[p][bit])
                box->setChecked(ports[p] & (1u << bit));
}

// pumpMessages runs while the flag is clear, so clicks already queued are handled without writing.
void TfrmPortDiagnostic::ShowBytes(const PortImage& ports) {
    Updating = false;
    setBoxes(ports);
    pumpMessages();
    Updating = true;
}

void TfrmPortDiagnostic::WritePorts() {
    // Resetting to idle first means a failed request leaves the status at idle. A data failure
    // gets a warning, and the written status and the settling pause still follow.
    RzLabel_RW->setText(PortStatusIdle);
    const DiagStep step = WritePortImage(ctx_.usb(), BoxesToBytes());
    if (step == DiagStep::CommandFailed) {
        messages().warning(PortRequestFailedText);
        return;
    }
    if (step == DiagStep::DataFailed)
        messages().warning(PortWriteFailedText);
    RzLabel_RW->setText(PortStatusWritten);
    // Waits the settling time that the command catalogue gives for the write command.
    pacer().pause(settleMs(command("$$$DIA_W")));
}

void TfrmPortDiagnostic::ReadPorts() {
    RzLabel_RW->setText(PortStatusIdle);
    // The boxes' bytes are the starting image. On either failure the method returns before any box
    // changes.
    PortImage ports = BoxesToBytes();
    const DiagStep step = ReadPortImage(ctx_.usb(), ports);
    if (step == DiagStep::CommandFailed) {
        messages().warning(PortRequestFailedText);
        return;
    }
    if (step == DiagStep::DataFailed) {
        messages().warning(PortReadFailedText);
        return;
    }
    RzLabel_RW->setText(PortStatusRead);
    // The boxes change with the flag clear, and it stays clear for the controller's pause after the
    // read: a click that waited for the pause is handled afterwards.
    Updating = false;
    setBoxes(ports);
    pumpMessages();
    pacer().pause(portSettleMs());
    Updating = true;
}

} // namespace tarnix
