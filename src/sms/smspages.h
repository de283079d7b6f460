#pragma once

class PageRegistry;

// Registers the pages of the SMS sending pages, the result screen and the outside-database connections.
void registerSmsPages(PageRegistry &registry);
