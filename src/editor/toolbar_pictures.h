#pragma once
// The pictures of a line window's toolbar (its ImageList3), keyed by button; "connected"
// and "disconnected" switch the picture of the activation button.

#include <QIcon>
#include <QString>
#include <QStringList>

class ToolbarPictures {
public:
    bool contains(const QString &key) const;
    // A null icon for a key the list does not hold.
    QIcon picture(const QString &key) const;
    QStringList keys() const;
};

const ToolbarPictures &toolbarPictures();
