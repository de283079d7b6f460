#pragma once

#include <QDialog>
#include <QString>

class QWebEngineProfile;
class QWebEngineView;

// "MMS Önizleme": how the MMS will look on a phone. The caller sets pSubject and
// pFileName and shows the dialog modal; on its first showing it writes the
// preview page mmsprv.htm anew into the data folder and shows it. When the
// folder cannot be written the same page is shown from memory.
//
// The page runs no script and loads nothing from the network: only the chosen
// local file and what the page carries inline.
class frmMMSPrv : public QDialog
{
    Q_OBJECT
public:
    explicit frmMMSPrv(const QString &dataFolder, QWidget *parent = nullptr);
    ~frmMMSPrv() override;

    QString pSubject;
    QString pFileName;

    QString previewFilePath() const;
    // Whether the last showing came from the file (false: from memory).
    bool shownFromFile() const { return m_fromFile; }
    QWebEngineView *browser() const { return m_browser; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPreview();

    QString m_folder;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_browser = nullptr;
    bool m_loaded = false;
    bool m_fromFile = false;
};
