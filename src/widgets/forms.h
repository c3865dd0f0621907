#pragma once
// Every window but the line window exists once and is reached by its class from anywhere:
// form<T>() loads it on first use (hidden until shown), loadedForm<T>() only looks, and
// unloadForm<T>() closes and destroys it so the next use loads a fresh one.

#include <QPointer>
#include <QWidget>

template <class T> QPointer<T> &formSlot()
{
    static QPointer<T> slot;
    return slot;
}

template <class T> T *form()
{
    QPointer<T> &slot = formSlot<T>();
    if (!slot)
        slot = new T();
    return slot.data();
}

template <class T> T *loadedForm()
{
    return formSlot<T>().data();
}

template <class T> void unloadForm()
{
    QPointer<T> &slot = formSlot<T>();
    if (T *window = slot.data()) {
        slot.clear();
        window->hide();
        delete window;
    }
}
