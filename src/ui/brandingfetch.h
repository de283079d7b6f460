#pragma once

struct AppContext;

// Fetches the account's branding from the configuration service for
// AppState::VantrelCompany, stores it and reloads the configuration record.
// Used by the login dialog and by the settings page, which shows the wait box
// meanwhile (withWaitBox). Every failure is shown in its box; none is returned,
// because neither caller undoes the login it has just stored.
void SetSettings(AppContext &ctx, bool withWaitBox = false);
