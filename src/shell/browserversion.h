#pragma once

#include <QString>

// The embedded browser's engine version (Chromium, inside Qt WebEngine).
int GetIEMajorVersion();
QString GetIEVersionText();
