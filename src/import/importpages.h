#pragma once

class PageRegistry;

// Registers the pages of the import wizard and its importers.
void registerImportPages(PageRegistry &registry);

struct AppContext;
class QWidget;

// The import wizard "Dış Veri Al", shown modally; returns when it has closed.
void showImportWizard(AppContext &ctx, QWidget *parent);
