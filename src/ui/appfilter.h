#pragma once

#include <QCoreApplication>

// Puts an event filter of type `Filter` on the whole application, once however
// often it is asked: it then sees every event of every widget, whoever made it.
// (The filters are plain QObjects without a meta-object of their own: found by
// their C++ type, not by findChild, which would take any child.)
template<typename Filter> void installAppFilter(QCoreApplication *app)
{
    if (!app)
        return;
    for (QObject *child : app->children()) {
        if (dynamic_cast<Filter *>(child))
            return;
    }
    app->installEventFilter(new Filter(app));
}
