#pragma once

#include <QDialog>

#include <memory>

struct AppContext;
class QComboBox;
class QLineEdit;
namespace Ui {
class frmCustomFieldChange;
}

// "Özel Tanımlı Alanlar": captions (at most 12 characters) and types of the ten
// custom contact fields. Row k always edits column cf0k, whatever order the
// table keeps its rows in; "Tamam" writes all ten at once.
class frmCustomFieldChange : public QDialog
{
    Q_OBJECT
public:
    explicit frmCustomFieldChange(AppContext &ctx, QWidget *parent = nullptr);
    ~frmCustomFieldChange() override;

    // "Tamam": true when the ten rows were written (the dialog then closes).
    bool save();

private:
    void load();

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmCustomFieldChange> m_ui;
    QList<QLineEdit *> m_captions;
    QList<QComboBox *> m_types;
};
