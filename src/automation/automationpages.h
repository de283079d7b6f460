#pragma once

class PageRegistry;

// Registers the pages of the interactive-SMS and automatic-message pages.
void registerAutomationPages(PageRegistry &registry);
