#pragma once

class PageRegistry;

// Registers the pages of the phone book: contacts, groups, custom fields, the contact editor and the exports.
void registerPhonebookPages(PageRegistry &registry);
