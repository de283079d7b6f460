#pragma once

class QApplication;

// What the textoria process sets up around its application object: the
// program's main and every process that must load and look as it does (a
// test's stand of the program's boxes) go through these two.
namespace ProgramStart {

// Before the application object: owner-only files and the drawing choice.
void beforeApplication();
// Once it is made: the program's name and icon, Qt's own texts in Turkish,
// quiet diagnostics, no quit when a box closes the last window.
void application(QApplication &app);

} // namespace ProgramStart
