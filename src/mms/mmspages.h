#pragma once

class PageRegistry;

// Registers the pages of the MMS pages, the MMS result screen and the MMS web service client.
void registerMmsPages(PageRegistry &registry);
