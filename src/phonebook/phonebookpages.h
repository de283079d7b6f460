#pragma once

#include <QString>
#include <QtGlobal>

class PageRegistry;
class QWidget;
struct AppContext;

// Registers the pages of the phone book: contacts, groups, custom fields, the contact editor and the exports.
void registerPhonebookPages(PageRegistry &registry);

// The group name dialog "Yeni Grup Ekle" shown modally over `parent`: "ins" creates a group
// (empty name, id -1), "upd" renames group `id`. The dialog checks and writes the name itself
// and leaves the shared connection closed after a write; the caller reads its lists again.
void showGroupNameDialog(AppContext &ctx, QWidget *parent, const QString &state = QStringLiteral("ins"),
                         const QString &name = QString(), qint64 id = -1);
