#pragma once

#include "ui/linkbar.h"

#include <QList>

// The link bar of the MMS pages: contacts, groups, file and the reports page.
QList<PageLink> mmsPageLinks();
