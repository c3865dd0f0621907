#pragma once
// The views of video windows as the screen shows them.

#include <QApplication>
#include <QWidget>

// The shown window of its own that a video window with that caption is drawn in, or nullptr.
inline QWidget *floatingVideoView(const QString &caption)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"VideoWindow" && widget->windowTitle() == caption && widget->isVisible())
            return widget;
    return nullptr;
}
