#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;

// The strip on a page whose work Pellora does (İnteraktif SMS, Otomatik Mesajlar)
// that says, while Pellora holds its sends and polls (PelloraHold), why and what
// ends it; hidden otherwise. Looked at when the page opens and every few seconds
// while it is open, so it goes when the hold ends.
class HoldBanner : public QObject
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 5000;

    HoldBanner(QLabel *label, QString dataFolder, QObject *parent = nullptr);

    void start();
    void stop();
    // Reads the hold now.
    void refresh();

private:
    QPointer<QLabel> m_label;
    QString m_dataFolder;
    QTimer m_timer;
};
