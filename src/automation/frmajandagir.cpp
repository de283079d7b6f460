#include "automation/frmajandagir.h"

#include "automation/agendastore.h"
#include "automation/frmgsmekle.h"
#include "core/db/database.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "ui/appcontext.h"
#include "ui/dialogkeys.h"
#include "ui/pagewrite.h"
#include "ui/windowlife.h"

#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

frmAjandaGir::frmAjandaGir(AppContext &ctx, ModalRunner runner, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx),
      m_runner(std::move(runner))
{
    m_ui.setupUi(this);
    setFixedSize(size());
    // At most ten characters typed or pasted, but no maxLength: the phone book's
    // number must arrive whole ("53212345678" cut to ten would pass the check).
    m_ui.Text1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^.{0,10}$")), m_ui.Text1));

    const QDateTime now = Appointment::presentSecond(m_ctx.clock->now());
    m_ui.DTPicker1->setDate(now.date());
    m_ui.DTPicker2->setTime(now.time());

    DialogKeys::install(this, m_ui.TavXpButton1, m_ui.DTPicker1);

    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmAjandaGir::onTamam);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &QDialog::reject);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmAjandaGir::onTelefonDefteri);
}

void frmAjandaGir::onTelefonDefteri()
{
    frmGsmEkle picker(*m_ctx.prompt, m_ui.Text1, this);
    runModal(m_runner, picker);
}

void frmAjandaGir::onTamam()
{
    const QString number = m_ui.Text1->text();
    const QString message = m_ui.Text2->text();
    const QDateTime moment(m_ui.DTPicker1->date(), m_ui.DTPicker2->time());
    const Appointment::Verdict verdict = Appointment::check(number, message, moment, m_ctx.clock->now());
    if (!verdict.ok()) {
        m_ctx.prompt->message(verdict.message, QStringLiteral("Uyarı"), Prompt::Icon::Information);
        if (verdict.focus == Appointment::Focus::Number)
            m_ui.Text1->setFocus();
        else if (verdict.focus == Appointment::Focus::Message)
            m_ui.Text2->setFocus();
        return;
    }
    // Off the GUI thread: a data.mdb Pellora holds says it is busy. Either way
    // the dialog stays open with what was typed, so nothing is lost.
    // The write takes copies, and a dialog gone meanwhile is not touched again.
    const QPointer<frmAjandaGir> self(this);
    if (!PageWrite::runAndSay(*m_ctx.prompt,
                              [&moment, &number, &message](const QSqlDatabase &db, QString *error) {
                                  return AgendaStore(db).add(moment, number, message, error).has_value();
                              },
                              QStringLiteral("Randevu Kaydedilemedi. Lütfen Tekrar Deneyiniz"))
        || WindowLife::leaving(self))
        return;
    accept();
}
