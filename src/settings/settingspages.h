#pragma once

class PageRegistry;

// Registers the pages of the settings page: account, inbound account, custom fields, backup and restore.
void registerSettingsPages(PageRegistry &registry);
