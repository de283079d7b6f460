#pragma once

class PageRegistry;

// Registers the pages of the import wizard and its importers.
void registerImportPages(PageRegistry &registry);
