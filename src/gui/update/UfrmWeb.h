#pragma once
// The program's web browser: one window, created on first use and gone when closed, that the menus'
// web links and the update window's web buttons open their pages in.
#include <QWidget>
#include <memory>

class QLineEdit;
class QPrinter;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

namespace tarnix {

class Settings;

class TfrmWeb : public QWidget {
    Q_OBJECT
public:
    TfrmWeb(Settings& settings, QWidget* owner);
    ~TfrmWeb() override;

    // Shows the window where the settings put it and loads the address.
    void NavigateTo(const QString& url);
    // The bar's layout for the window's width.
    void LayoutWebBar();

    QLineEdit* RzEdit_URL;
    QPushButton* RzBitBtn_URLexec;
    QWebEngineView* WB;
    QPushButton* RzBitBtn_Back;
    QPushButton* RzBitBtn_Forward;
    QPushButton* RzBitBtn_Kelvoxhome;
    QPushButton* RzBitBtn_Search;
    QPushButton* RzBitBtn_Home;
    QPushButton* RzBitBtn_Refresh;
    QPushButton* RzBitBtn_Stop;
    QPushButton* RzBitBtn_Print;
    QPushButton* RzBitBtn_Close;

public slots:
    void RzBitBtn_URLexecClick();
    void RzBitBtn_KelvoxhomeClick();
    void RzBitBtn_PrintClick();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void navigate(const QUrl& url);
    Settings& settings_;
    QWebEngineProfile* profile_;
    std::unique_ptr<QPrinter> printer_;
};

// The live web window, empty while there is none.
extern TfrmWeb* frmWeb;

// Creates the web window when there is none (owned by owner) and loads the address in it.
TfrmWeb* ShowWebWindow(Settings& settings, QWidget* owner, const QString& url);

} // namespace tarnix
