#pragma once

#include "phonebook/frmteldef.h"
#include "standins/standincontext.h"
#include "ui/searchwindow.h"

// The phone book page as the program opens it, with the search window's host,
// on the data file already set.
struct PhoneBookPage {
    PhoneBookPage()
    {
        standIn.ctx.search = &search;
        page = new frmTelDef(standIn.ctx);
        page->load();
        page->show();
    }
    StandInContext standIn;
    SearchWindowHost search{standIn.ctx};
    frmTelDef *page = nullptr; // the caller's to delete
};
