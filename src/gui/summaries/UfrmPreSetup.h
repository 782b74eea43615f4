#pragma once
// The notes shown before the print preview: Proceed opens the preview, Exit goes back.
#include <QDialog>

class QPushButton;

namespace tarnix {

class TfrmPreSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPreSetup(QWidget* parent = nullptr);

    QPushButton* RzBitBtn_Proceed;
    QPushButton* RzBitBtn_Exit;
    QPushButton* RzBitBtn_Help;
};

} // namespace tarnix
