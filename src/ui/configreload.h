#pragma once

struct AppState;
class Prompt;
class SecretStore;

// LoadClientConfig for the windows that show its failure: the failure text
// becomes the pending error text and is shown in a critical box titled "Uyarı".
void ReloadClientConfig(AppState &state, Prompt &prompt, SecretStore &secrets);
