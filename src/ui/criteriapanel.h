#pragma once

#include "core/db/contactcriteria.h"

#include <QSqlDatabase>
#include <QWidget>

#include <array>
#include <memory>

class Prompt;
class QCheckBox;
class QLineEdit;
namespace Ui {
class CriteriaPanel;
}

// The contact criteria panel: the "Genel" frame (number, first name, surname,
// province, birthday, anniversary) and the "Özel Tanımlı Alanlar" frame with the
// ten custom fields. Typing into a box ticks its criterion, clearing it unticks.
// The advanced-search window and the add-to-group dialog carry one each.
class CriteriaPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CriteriaPanel(QWidget *parent = nullptr);
    ~CriteriaPanel() override;

    // The panel's load: both pickers on `today`, the custom captions and masks
    // (CustomFieldName), the province list.
    void load(Prompt &prompt, QSqlDatabase db, const QDate &today);
    // Captions and masks of the custom rows, each row by its column's name. An
    // empty CustomFields shows its message and keeps the design captions.
    void CustomFieldName(Prompt &prompt, QSqlDatabase db);

    // What the controls hold now.
    ContactCriteria criteria() const;
    // FiltreOlustur: the conditions; on a refusal the message has been shown
    // and the focus moved. A failure (Kind::Failed) is the caller's to report.
    ContactCriteria::Result FiltreOlustur(Prompt &prompt, QSqlDatabase db);

    // The custom rows in one column (the search window) or two columns of five
    // with Check_19 under the left one (the add-to-group dialog).
    void setCustomColumns(int columns);
    // Text_1, where the search window puts the focus.
    QLineEdit *gsmBox() const;

private:
    QString customValue(int k) const;

    std::unique_ptr<Ui::CriteriaPanel> m_ui;
    std::array<QCheckBox *, 10> m_customChecks{};
    std::array<QString, 10> m_customCaptions; // as stored: the boxes show them with "&" doubled
    std::array<QLineEdit *, 10> m_customBoxes{};
};
