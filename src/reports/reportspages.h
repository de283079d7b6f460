#pragma once

class PageRegistry;

// Registers the pages of the SMS report page: fetch, filters, paging, printing, export and chart.
void registerReportsPages(PageRegistry &registry);
