#pragma once

#include "mms/mmsclient.h"

struct AppContext;

// What the MMS pages share about the service: the client for the stored login,
// and the provider's web MMS page that the service's "01" and "02" lead to.
namespace MmsService {
MmsClient client(const AppContext &ctx);
// Closes the shown page and shows the web MMS page of the login in the browser
// page. The calling page is gone afterwards: its handler must return at once.
void openWebClientMmsPage(AppContext &ctx);
} // namespace MmsService
