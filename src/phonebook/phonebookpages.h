#pragma once

class PageRegistry;
class QWidget;
struct AppContext;

// Registers the pages of the phone book: contacts, groups, custom fields, the contact editor and the exports.
void registerPhonebookPages(PageRegistry &registry);

// "Yeni Grup Ekle" for a new group, shown modally over `parent` (AppContext::openNewGroup).
void showNewGroupDialog(AppContext &ctx, QWidget *parent);
