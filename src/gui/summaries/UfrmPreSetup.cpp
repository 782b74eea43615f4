/*
 * A modal dialog of five wrapped notes about print preview and page setup, with Proceed, Exit and
 * Help buttons. Proceed accepts and Exit rejects, so the caller reads the choice from exec().
 */
#include "summaries/UfrmPreSetup.h"

#include "shell/HelpLink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnix {

TfrmPreSetup::TfrmPreSetup(QWidget* parent)
    : QDialog(parent), RzBitBtn_Proceed(new QPushButton("Proceed", this)),
      RzBitBtn_Exit(new QPushButton("Exit", this)), RzBitBtn_Help(new QPushButton("Help", this)) {
    setObjectName("frmPreSetup");
    RzBitBtn_Proceed->setObjectName("RzBitBtn_Proceed");
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    BindHelpButton(RzBitBtn_Help, "TfrmPreSetup");

    auto* v = new QVBoxLayout(this);
    const char* const notes[] = {
        "Click Proceed to display a print preview window. This allows margin setting.",
        "You can click the page-setup button to set header and footer parameters, paper size etc etc.",
        "After closing the preview window you will be given the option of saving your changes as default "
        "settings for this workstation.",
        "Note that printer selection and paper source are not saved and so wil l not be applied to "
        "subsequent "
        "printing.",
        "Printing therefore always starts from this workstation's default printer and paper source.",
    };
    int n = 0;
    // Each note gets a numbered object name, RzLabel_Note1 to RzLabel_Note5, and wraps within the
    // dialog's width.
    for (const char* text : notes) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString("RzLabel_Note%1").arg(++n));
        l->setWordWrap(true);
        v->addWidget(l);
    }
    auto* buttons = new QHBoxLayout;
    // The stretch pushes the three buttons to the right edge.
    buttons->addStretch();
    buttons->addWidget(RzBitBtn_Proceed);
    buttons->addWidget(RzBitBtn_Exit);
    buttons->addWidget(RzBitBtn_Help);
    v->addLayout(buttons);
    setMinimumWidth(440);
    // Proceed ends exec() with Accepted and Exit with Rejected; Help leaves the dialog open.
    connect(RzBitBtn_Proceed, &QPushButton::clicked, this, &QDialog::accept);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace tarnix
