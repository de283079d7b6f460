#pragma once

#include <QString>

class Prompt;

// The folder picker: a modal folder choice whose result stays in strKlasorYolu
// from one use to the next. Cancelling leaves the value as it was.
class frmKlasorSec
{
public:
    static inline QString strKlasorYolu;

    // Shows the picker (caption "Klasör Seç") through `prompt`, opening at
    // `startFolder` (the current folder when empty); returns strKlasorYolu.
    static QString pick(Prompt &prompt, const QString &startFolder = {});
};
