#include "ui/sendingnotice.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr QSize NoticeSize(577, 212); // the result screen's box
}

SendingNotice::SendingNotice(QWidget *page, const QString &text) : QFrame(page)
{
    setObjectName(QStringLiteral("SendingNotice"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    m_text = new QLabel(text, this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    QFont f = m_text->font();
    f.setPointSize(14);
    f.setBold(true);
    m_text->setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    const QSize size = NoticeSize.boundedTo(page->size() - QSize(16, 16));
    setGeometry(QRect(QPoint((page->width() - size.width()) / 2, (page->height() - size.height()) / 2), size));
    show();
    raise();
    // Now, not at the next turn of the event loop: the request leaves next.
    repaint();
}

QString SendingNotice::text() const
{
    return m_text->text();
}
