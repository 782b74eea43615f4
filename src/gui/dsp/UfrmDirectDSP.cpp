/*
 * Builds the confirmation for loading over the serial port: texts naming the COM port from the
 * registry, the list of files sent, then Proceed and Cancel.
 */
#include "dsp/UfrmDirectDSP.h"

#include "shell/AppContext.h"
#include "shell/UIniData.h"

#include <QLabel>

namespace tarnix {

TfrmDirectDSP::TfrmDirectDSP(AppContext& ctx, QWidget* parent)
    : LoaderConfirmDialog(ctx, parent, "frmDirectDSP", "DSP code and prarams direct to DSP") {
    addText("RzLabel1",
            "This loads the DSP code, the filters, the AD603 calibration and so on straight to the "
            "DSP through the selected COM port, without the Kelvox:");
    addText("RzLabel_Port", QString::fromStdString(ctx.reg().ComPort));
    addText("RzLabel2", "Then the default parameter set is applied to the DSP.");
    // Code and parameters both, so the list shows the files of both parts.
    addFiles(LoadTarget::Serial, LoaderCode | LoaderParams);
    addButtons();
}

} // namespace tarnix
