#pragma once

class QCoreApplication;

// Makes Qt's own texts Turkish (file dialogs, context menus, standard buttons,
// Qt's error texts): installs Qt's Turkish translation "qtbase_tr" from Qt's
// translations folder. Both programs call it at their start. False when the
// translation is not installed (Qt then speaks English; nothing else changes).
bool installQtTurkish(QCoreApplication &app);
