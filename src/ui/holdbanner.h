#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;

// The strip on a page whose work Pellora does (İnteraktif SMS, Otomatik Mesajlar)
// that says, while Pellora holds its sends and polls (PelloraHold), why and what
// ends it, and the notes the page gives it (setNotes); hidden when there is neither. Looked at when the page opens and every few seconds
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
    // What else Pellora said that the strip shows, line by line, with the hold or alone.
    // `details`: what the notes stand for, whole, in the strip's tooltip.
    void setNotes(std::function<QStringList()> notes, std::function<QStringList()> details = {})
    {
        m_notes = std::move(notes);
        m_details = std::move(details);
    }

private:
    QPointer<QLabel> m_label;
    QString m_dataFolder;
    QTimer m_timer;
    std::function<QStringList()> m_notes, m_details;
};
